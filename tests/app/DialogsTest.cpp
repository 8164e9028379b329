// The Configure, About, Open Audio CD and Properties dialogs on the
// offscreen platform. Device lists with WASAPI endpoints or transport flags
// cannot exist on this machine, so those cases list devices through a small
// table; the device that disappears is a real driver of the engine's list.
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "AppTestRegistry.h"
#include "AppTestSupport.h"
#include "ToolkitFixture.h"
#include "VersionInfo.h"
#include "app/dialogs/CDlgAboutbox.h"
#include "app/dialogs/CDlgConfig.h"
#include "app/dialogs/CDlgOpenCD.h"
#include "app/dialogs/CDlgProperty.h"
#include "app/dialogs/DialogTexts.h"
#include "app/playlist/CExListCtrl.h"
#include "output/CAsioDriverList.h"
#include "output/drivers/capture/CCaptureDriverProvider.h"

using namespace velmar;
using namespace velmar::test;

namespace {

// A fixed table in place of the engine's list. Enumerate returns a copy, so the dialog cannot
// change the table, and Probe accepts exactly the names in it.
class TableDevices : public IDeviceLister {
public:
    explicit TableDevices(std::vector<DeviceChoice> devices) : devices_(std::move(devices)) {}
    std::vector<DeviceChoice> Enumerate() override { return devices_; }
    bool Probe(const std::u16string& name) override
    {
        // The whole name has to match, case included. A device stored in the configuration but
        // absent from the table counts as not there.
        return std::any_of(devices_.begin(), devices_.end(),
                           [&](const DeviceChoice& d) { return d.name == name; });
    }
    std::vector<DeviceChoice> devices_;
};

// A drive that opens but answers no command: no disc.
class EmptyDrive : public ICdromTransport {
public:
    // Sets the flag and returns it in one expression, so opening succeeds and IsOpen then agrees.
    bool Open(std::u16string_view) override { return open_ = true; }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    std::uint32_t ReadCommand(std::span<const std::uint8_t>, std::span<std::uint8_t>) override
    {
        // No bytes are delivered and the caller's buffer is left as it was, so the dialog gets no
        // table of contents from this drive.
        return 0;
    }
    void SetReadSpeed(std::uint32_t) override {}

private:
    bool open_ = false;
};

// Returns the entries in display order, so a test can compare the full list or look for one name.
QStringList ComboItems(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    void EveryDialogStringExists()
    {
        // The failing id is given as the message, because the expression alone would not tell
        // which string is missing.
        for (const std::uint32_t id : kDialogStringIds)
            QVERIFY2(LoadAppString(id).has_value(), qPrintable(QString::number(id)));
    }

    void ConfigureOkDoesNothingWithoutASelection()
    {
        CAppConfigData config;
        // The stored device is not in the table. The combo must then show no selection instead of
        // falling back to the first entry, which would switch the user's device unasked.
        config.Device.value = u"Gone device";
        CDlgConfig dialog(
            nullptr, config,
            std::make_shared<TableDevices>(std::vector<DeviceChoice>{{u"Card A", 0}}));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Preferences"));
        dialog.show();
        QCOMPARE(ComboItems(dialog.DeviceCombo()), QStringList{"Card A"});
        QCOMPARE(dialog.DeviceCombo()->currentIndex(), -1);
        // Without a device nothing is known about its transport, so both direct DSD choices are
        // off.
        QVERIFY(!dialog.DsdOverPcm()->isEnabled());
        QVERIFY(!dialog.DsdNative()->isEnabled());
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        // A result of 0 is also what a rejected dialog reports, so the visibility check before it
        // is what proves that OK did not close the window.
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(dialog.Config().Device.value, std::u16string(u"Gone device"));
        // The same click succeeds once an entry is selected, and the new name replaces the stored
        // one.
        dialog.DeviceCombo()->setCurrentIndex(0);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Config().Device.value, std::u16string(u"Card A"));
    }

    void TransportButtonsFollowTheDevice_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("decodeMode");
        QTest::addColumn<bool>("dopEnabled");
        QTest::addColumn<bool>("nativeEnabled");
        QTest::addColumn<int>("checked");  // 0 DoP, 1 native, 2 to PCM
        QTest::addColumn<int>("savedMode");
        // A WASAPI name without the flag disables both direct buttons. Stored mode 1 (native)
        // cannot stay, so DoP is checked and saved as 0, whereas mode 2 (to PCM) is kept as it is.
        QTest::newRow("WASAPI forces DoP")
            << "WASAPI: Speakers" << 0 << 1 << false << false << 0 << 0;
        QTest::newRow("WASAPI keeps to-PCM")
            << "WASAPI: Speakers" << 0 << 2 << false << false << 2 << 2;
        // Flag 2 enables both buttons, so the stored mode stands. The third of these rows shows
        // that the flag is weighed before the name.
        QTest::newRow("flag 2, native") << "USB DAC" << 2 << 1 << true << true << 1 << 1;
        QTest::newRow("flag 2, DoP") << "USB DAC" << 2 << 0 << true << true << 0 << 0;
        QTest::newRow("flag 2 beats the WASAPI name")
            << "WASAPI: DAC" << 2 << 1 << true << true << 1 << 1;
        // With neither flag nor WASAPI name, DoP is not available: the stored 0 moves to native
        // and 1 is saved.
        QTest::newRow("no flag: native only") << "ASIO card" << 0 << 0 << false << true << 1 << 1;
    }
    void TransportButtonsFollowTheDevice()
    {
        QFETCH(QString, device);
        QFETCH(int, flags);
        QFETCH(int, decodeMode);
        QFETCH(bool, dopEnabled);
        QFETCH(bool, nativeEnabled);
        QFETCH(int, checked);
        QFETCH(int, savedMode);
        CAppConfigData config;
        config.Device.value = device.toStdU16String();
        config.DecodeMode.value = decodeMode;
        // The wanted device is second in the table, so the dialog passes only if it selects by
        // name and not by taking the first entry.
        CDlgConfig dialog(nullptr, config,
                          std::make_shared<TableDevices>(std::vector<DeviceChoice>{
                              {u"Other", 0}, {device.toStdU16String(), std::uint8_t(flags)}}));
        dialog.show();
        QCOMPARE(dialog.DeviceCombo()->currentText(), device);
        QCOMPARE(dialog.DsdOverPcm()->isEnabled(), dopEnabled);
        QCOMPARE(dialog.DsdNative()->isEnabled(), nativeEnabled);
        // Conversion to PCM happens on this side of the device, so it stays available in every
        // row.
        QVERIFY(dialog.DsdToPcm()->isEnabled());
        // The three checks together also prove that exactly one button is on.
        QCOMPARE(dialog.DsdOverPcm()->isChecked(), checked == 0);
        QCOMPARE(dialog.DsdNative()->isChecked(), checked == 1);
        QCOMPARE(dialog.DsdToPcm()->isChecked(), checked == 2);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // What is saved follows the buttons, not the stored mode. In the first row 1 goes in and 0
        // comes out.
        QCOMPARE(dialog.Config().DecodeMode.value, savedMode);
    }

    void ChoosingAnotherDeviceUpdatesTheButtons()
    {
        CAppConfigData config;
        config.Device.value = u"WASAPI: Speakers";
        CDlgConfig dialog(nullptr, config,
                          std::make_shared<TableDevices>(std::vector<DeviceChoice>{
                              {u"WASAPI: Speakers", 0}, {u"USB DAC", 2}}));
        dialog.show();
        QVERIFY(!dialog.DsdNative()->isEnabled());
        // Changing the index in code takes the same path as the user's choice. The buttons must be
        // updated by the change itself, as nothing else is called here.
        dialog.DeviceCombo()->setCurrentIndex(1);
        QVERIFY(dialog.DsdNative()->isEnabled());
        QVERIFY(dialog.DsdOverPcm()->isEnabled());
        dialog.DsdNative()->click();
        QVERIFY(dialog.DsdNative()->isChecked());
        // An unchanged list on the next tick keeps the user's choice.
        dialog.FillDeviceList(false);
        // If the refresh rebuilt the list or chose the buttons anew, the selection or the native
        // choice could be lost before OK is pressed. The saved mode 1 below confirms the second
        // part.
        QCOMPARE(dialog.DeviceCombo()->currentIndex(), 1);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QCOMPARE(dialog.Config().Device.value, std::u16string(u"USB DAC"));
        QCOMPARE(dialog.Config().DecodeMode.value, 1);
    }

    void DeviceThatDisappearsLeavesTheComboWithinASecond()
    {
        // The list is declared before the toolkit that gets a pointer to it, so it is destroyed
        // after the toolkit.
        CExListCtrl list;
        ScopedToolkit tk(&list);
        QVERIFY(tk.Ok());
        CaptureOptions options;
        options.name = "Removable test capture";
        // Held by pointer so that the test can end the registration in the middle of the function,
        // which is how the unplugging is played.
        auto provider = std::make_unique<CScopedDriverProvider>(
            std::make_shared<CCaptureVariantProvider>(options));
        CAppConfigData config;
        config.Device.value = u"Removable test capture";
        // Without a device table the dialog lists what the engine offers, including the driver
        // registered above.
        CDlgConfig dialog(nullptr, config);
        dialog.show();
        QVERIFY(ComboItems(dialog.DeviceCombo()).contains("Removable test capture"));
        QCOMPARE(dialog.DeviceCombo()->currentText(), QStringLiteral("Removable test capture"));
        // Takes the driver away while the dialog is open. The wait that follows runs the event
        // loop, which the dialog's periodic refresh needs.
        provider.reset();
        // One refresh period plus a generous margin for a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(
            !ComboItems(dialog.DeviceCombo()).contains("Removable test capture"), 10000);
        // The selection must not slide to a neighbouring device. OK then has nothing to save and
        // leaves the dialog open, as with a device that was missing from the start.
        QCOMPARE(dialog.DeviceCombo()->currentIndex(), -1);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        // Plugged in again, it comes back and can be chosen.
        provider = std::make_unique<CScopedDriverProvider>(
            std::make_shared<CCaptureVariantProvider>(options));
        // This waits for the name to return to the list and does not expect it to be selected
        // again.
        QTRY_VERIFY_WITH_TIMEOUT(
            ComboItems(dialog.DeviceCombo()).contains("Removable test capture"), 10000);
    }

    void ThresholdOnlyByTheArrowsWithinItsBounds_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("afterUp");
        QTest::addColumn<int>("afterDown");
        QTest::newRow("default") << -45 << -45 << -44 << -46;
        QTest::newRow("lowest") << -192 << -192 << -191 << -192;
        QTest::newRow("highest") << 0 << 0 << 0 << -1;
        // Values outside -192 to 0 are pulled to the nearer bound before they are shown. So -500
        // appears as -192, one step up gives -191 and a step down changes nothing.
        QTest::newRow("below the range") << -500 << -192 << -191 << -192;
        QTest::newRow("above the range") << 30 << 0 << 0 << -1;
    }
    void ThresholdOnlyByTheArrowsWithinItsBounds()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        QFETCH(int, afterUp);
        QFETCH(int, afterDown);
        CAppConfigData config;
        config.ThrGapless.value = stored;
        auto devices = std::make_shared<TableDevices>(std::vector<DeviceChoice>{{u"Card", 0}});
        CDlgConfig dialog(nullptr, config, devices);
        dialog.show();
        QCOMPARE(dialog.Threshold()->value(), shown);
        QCOMPARE(dialog.Threshold()->minimum(), -192);
        QCOMPARE(dialog.Threshold()->maximum(), 0);
        // Typing changes nothing.
        auto* edit = dialog.Threshold()->findChild<QLineEdit*>();
        QVERIFY(edit != nullptr);
        QVERIFY(edit->isReadOnly());
        QTest::keyClicks(edit, "7");
        QCOMPARE(dialog.Threshold()->value(), shown);
        dialog.Threshold()->stepUp();
        QCOMPARE(dialog.Threshold()->value(), afterUp);
        // Puts the value back so that the step down starts from the same place: -45 goes up to
        // -44, back to -45 and then down to -46.
        dialog.Threshold()->setValue(shown);
        dialog.Threshold()->stepDown();
        QCOMPARE(dialog.Threshold()->value(), afterDown);
        // No device is stored in this configuration, and OK refuses to close without a selection,
        // so one is chosen first.
        dialog.DeviceCombo()->setCurrentIndex(0);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        // The step down was the last change, so that value is saved. A stored -500 therefore ends
        // as -192.
        QCOMPARE(dialog.Config().ThrGapless.value, afterDown);
    }

    void RadioButtonsAndCheckBoxFromTheConfiguration_data()
    {
        QTest::addColumn<int>("ramMode");
        QTest::addColumn<bool>("gapless");
        QTest::addColumn<bool>("normal");
        QTest::addColumn<bool>("expand");
        QTest::addColumn<int>("savedRam");
        QTest::newRow("normal") << 0 << false << true << false << 0;
        QTest::newRow("expand") << 1 << true << false << true << 1;
        // A mode of 7 matches neither button, so both stay off. On OK it is saved as 1, the same
        // number as for expand, so an unknown mode does not survive the dialog.
        QTest::newRow("unknown checks none") << 7 << false << false << false << 1;
    }
    void RadioButtonsAndCheckBoxFromTheConfiguration()
    {
        QFETCH(int, ramMode);
        QFETCH(bool, gapless);
        QFETCH(bool, normal);
        QFETCH(bool, expand);
        QFETCH(int, savedRam);
        CAppConfigData config;
        // The stored name is in the table below, so the dialog opens with a selection and OK can
        // be pressed straight away.
        config.Device.value = u"Card";
        config.RamMode.value = ramMode;
        config.Mp3Gapless.value = gapless;
        CDlgConfig dialog(nullptr, config,
                          std::make_shared<TableDevices>(std::vector<DeviceChoice>{{u"Card", 2}}));
        dialog.show();
        QCOMPARE(dialog.RamNormal()->isChecked(), normal);
        QCOMPARE(dialog.RamExpand()->isChecked(), expand);
        QCOMPARE(dialog.Gapless()->isChecked(), gapless);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QCOMPARE(dialog.Config().RamMode.value, savedRam);
        QCOMPARE(dialog.Config().Mp3Gapless.value, gapless);
    }

    void OpenAudioCdWithNoDiscShowsAnEmptyListAndDisabledOk_data()
    {
        QTest::addColumn<int>("drives");
        QTest::addColumn<QString>("caption");
        // The caption tells two cases apart: no drive at all, and drives without a readable disc.
        // The number of drives makes no difference to the second text.
        QTest::newRow("no drive") << 0 << QStringLiteral("No audio CD drive found");
        QTest::newRow("one empty drive") << 1 << QStringLiteral("No audio CD in the drives found");
        QTest::newRow("two empty drives") << 2 << QStringLiteral("No audio CD in the drives found");
    }
    void OpenAudioCdWithNoDiscShowsAnEmptyListAndDisabledOk()
    {
        QFETCH(int, drives);
        QFETCH(QString, caption);
        std::vector<std::u16string> roots;
        // The digit is added to the character code of 0, which gives /dev/sr-sim0 and
        // /dev/sr-sim1. This works for up to ten drives. The paths need not exist, since every
        // drive is an EmptyDrive.
        for (int i = 0; i < drives; ++i)
            roots.push_back(u"/dev/sr-sim" + std::u16string(1, char16_t(u'0' + i)));
        // The first function holds roots by reference, so the vector has to outlive the dialog.
        // The second makes a new drive object on each call.
        CDlgOpenCD dialog(
            nullptr, [&] { return roots; }, [] { return std::make_unique<EmptyDrive>(); });
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Open audio CD"));
        dialog.show();
        QCOMPARE(dialog.DriveList()->count(), 0);
        QCOMPARE(dialog.Caption()->text(), caption);
        QVERIFY(!dialog.OkButton()->isEnabled());
        // Called directly to get past the disabled button, as a key press might. The dialog has to
        // refuse by itself, stay open and report no drive.
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.Drive().empty());
    }

    void AboutListsEachPluginInOneRow()
    {
        // The last entry has neither extensions nor version and must still get its row, with empty
        // cells.
        const std::vector<PluginEntryInfo> plugins{
            {u"DSF reader", u"dsf", u"1.0.0"},
            {u"DSDIFF reader", u"dff, dsdiff", u"1.2.3"},
            {u"Odd plugin", u"", u""},
        };
        CDlgAboutbox dialog(nullptr, [&] { return plugins; });
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About VELMAR-AudioPlayer"));
        // The expected texts come from the version header, so a new version number needs no change
        // here.
        QCOMPARE(dialog.VersionLine()->text(),
                 QStringLiteral("Version ") + QString::fromUtf8(version::kFileVersion));
        QCOMPARE(dialog.LegalNotice()->text(), QString::fromUtf8(version::kLegalCopyright));
        CExListCtrl* list = dialog.PluginList();
        QCOMPARE(list->model()->columnCount(), 3);
        QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Plugin name"));
        QCOMPARE(list->GetItemCount(), 3);
        // Rows are compared by index, so the list has to keep the order in which the plugins were
        // given.
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(list->GetItemText(r, 0), plugins[r].name);
            QCOMPARE(list->GetItemText(r, 1), plugins[r].extensions);
            QCOMPARE(list->GetItemText(r, 2), plugins[r].version);
        }
    }

    void AboutListsTheToolkitsPlugins()
    {
        CExListCtrl host;
        ScopedToolkit tk(&host);
        QVERIFY(tk.Ok());
        std::unique_ptr<std::vector<PluginEntryInfo>> loaded;
        // Asks the toolkit for the same list that the dialog gets when no function is passed to
        // it. The toolkit has to be running by then.
        QCOMPARE(TkEnumeratePlugins(&loaded), std::int32_t(kTkOk));
        CDlgAboutbox dialog(nullptr);
        // The count is checked first, so a short list fails here and not with a read of a row that
        // does not exist.
        QCOMPARE(dialog.PluginList()->GetItemCount(), static_cast<int>(loaded->size()));
        for (std::size_t r = 0; r < loaded->size(); ++r)
            QCOMPARE(dialog.PluginList()->GetItemText(int(r), 0), (*loaded)[r].name);
    }

    void PropertiesBitrateText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // 176,400 bytes in one second are 1,411,200 bits, shown as 1411. In the next row 125,062
        // bytes give 1000.496 kbps, shown as 1000.
        QTest::newRow("CD rate") << qint64{176400} << 1.0 << QStringLiteral("1411 kbps");
        QTest::newRow("rounded") << qint64{125062} << 1.0 << QStringLiteral("1000 kbps");
        QTest::newRow("no bytes") << qint64{0} << 3.0 << QString();
        // Without a length the division has no meaning, so the text stays empty instead of showing
        // an infinite or zero rate.
        QTest::newRow("no length") << qint64{1000} << 0.0 << QString();
    }
    void PropertiesBitrateText()
    {
        QFETCH(qint64, bytes);
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(CDlgProperty::BitrateText(bytes, seconds), text);
    }

    void PropertiesShowTheSelectedTrack()
    {
        QTemporaryDir dir;
        const QString a = WriteWav(dir.filePath("alpha.wav"));
        // Three seconds of frames at 44.1 kHz. The expected format, length and bit rate all follow
        // from this number.
        const QString b = WriteWav(dir.filePath("beta.wav"), 44100 * 3);
        CExListCtrl list;
        list.InsertColumn(0, u"", 60);
        list.InsertColumn(1, u"Artist", 110);
        list.InsertColumn(2, u"Title", 200);
        list.InsertColumn(3, u"Duration", 71);
        ScopedToolkit tk(&list);
        QVERIFY(tk.Ok());
        QCOMPARE(TkAddFileList(ToU16({a, b})), std::int32_t(kTkOk));
        // The files reach the list some time after TkAddFileList has returned, so the test waits
        // for both rows before it selects one.
        QTRY_COMPARE_WITH_TIMEOUT(list.GetItemCount(), 2, 20000);
        CDlgProperty dialog(nullptr, &list);
        QVERIFY(!dialog.isModal());
        // Row 1 is beta, as the files keep the order in which they were added. The dialog reads
        // the selection when SetTrack is called, so the selection has to come first.
        list.SetItemSelected(1, true);
        dialog.SetTrack();
        dialog.show();
        QVERIFY(dialog.FileName()->text().contains(QStringLiteral("beta")));
        QVERIFY(dialog.FileName()->isReadOnly());
        QCOMPARE(dialog.Path()->text(), b);
        QCOMPARE(dialog.Format()->text(),
                 QString::fromUtf8("WAVE \u00b7 44.1 kHz \u00b7 16 bit \u00b7 stereo"));
        QCOMPARE(dialog.Length()->text(), QStringLiteral("0:03"));
        // The size of the whole file is used, header included: 529,244 bytes times 8 over 3
        // seconds is 1411.3 kbps, so the header does not change the shown number.
        QCOMPARE(dialog.Bitrate()->text(), QStringLiteral("1411 kbps"));  // 44 + 529,200 bytes
        QVERIFY(dialog.Format()->isReadOnly());
        // Two rows selected: nothing to show.
        list.SetItemSelected(0, true);
        // The fields still hold the data of beta at this point. SetTrack has to clear them, or the
        // dialog would go on describing a track that is no longer the sole selection.
        dialog.SetTrack();
        QCOMPARE(dialog.FileName()->text(), QString());
        QCOMPARE(dialog.Title()->text(), QString());
        QCOMPARE(dialog.Path()->text(), QString());
        QCOMPARE(dialog.Format()->text(), QString());
        dialog.accept();
        QVERIFY(!dialog.isVisible());
    }
};

// As the class is defined in a .cpp file, its moc output is included right after it, where the
// complete definition is known.
VELMAR_APP_TEST(DialogsTest);
#include "DialogsTest.moc"
