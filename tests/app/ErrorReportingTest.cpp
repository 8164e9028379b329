// Errors from any thread reach the one error window in the order received.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "AppTestRegistry.h"
#include "app/CVQTDSDPlayerApp.h"
#include "app/dialogs/CDlgErrorNotify.h"
#include "app/resources/AppStringIds.h"
#include "app/resources/StringTable.h"
#include "core/ErrorTexts.h"

using namespace velmar;

// Checks the path from a reported error text to the error window. The slots that report build an
// app of their own and attach a QSignalSpy to errorShown before the first report, so counts start
// at zero and the window does not exist yet. Reports reach the window through the event loop, so a
// test waits for the signal count before it looks at the dialog. The remaining slots check the
// text catalogue, the dialog's layout and the string table without an app.
class ErrorReportingTest : public QObject {
    Q_OBJECT
private slots:
    void threeThreadsThreeLines()
    {
        CVQTDSDPlayerApp app;
        QSignalSpy shown(&app, &CVQTDSDPlayerApp::errorShown);
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i) {
            // The index is copied because the loop changes it while the threads run; i = 1 reports
            // "/music/b". The app can be captured by reference because the threads are joined
            // before it goes out of scope.
            threads.emplace_back([&app, i] {
                app.ReportError(ErrorTextForCode(-1100, u"/music/" + std::u16string(1, u'a' + i)));
            });
        }
        // While joining, this thread runs no event loop, so a ReportError that waited for the
        // window would hang here. A thread destroyed without a join would end the program.
        for (std::thread& t : threads)
            t.join();
        // Runs the event loop until the three reports have been shown, for 20 seconds at most.
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 3, 20000);
        QStringList received;
        for (const QList<QVariant>& args : shown)
            received << args.at(0).toString();
        QVERIFY(app.ErrorDialog() != nullptr);
        QVERIFY(app.ErrorDialog()->isVisible());
        // The threads race, so no fixed order can be expected. The window must repeat the order in
        // which errorShown was emitted.
        QCOMPARE(app.ErrorDialog()->Edit()->toPlainText(), received.join(u'\n'));
        // Sorting removes the order the race produced, so that the three texts can be compared
        // with a fixed list.
        received.sort();
        QCOMPARE(received, (QStringList{QStringLiteral("Can't open file (\"/music/a\")"),
                                        QStringLiteral("Can't open file (\"/music/b\")"),
                                        QStringLiteral("Can't open file (\"/music/c\")")}));
    }

    // What reading met does not stop playback but is shown like an error.
    void noticesReachTheErrorWindow()
    {
        CVQTDSDPlayerApp app;
        QSignalSpy shown(&app, &CVQTDSDPlayerApp::errorShown);
        TrackDamage damage;
        damage.rate = 48000;
        // At 48000 frames a second this is 240 seconds, shown as 4:00; the end at 48000 * 130
        // frames is shown as 2:10.
        damage.totalFrames = 48000 * 240;
        damage.endedAt = 48000 * 130;
        // A notice goes in through the IAppErrorManager interface and must come out through the
        // same signal and window as an error.
        static_cast<IAppErrorManager&>(app).ReportNotice(DamageText(damage, u"/music/cut.wav"));
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);
        QVERIFY(app.ErrorDialog() != nullptr);
        QCOMPARE(app.ErrorDialog()->Edit()->toPlainText(),
                 QStringLiteral("Audio file ends early at 2:10 of 4:00 (\"/music/cut.wav\")"));
    }

    // Code 0, code -1200 and an empty text must neither emit the signal nor create the window.
    // Other codes outside the catalogue are not silent: -5 gives an "Unknown error" text in
    // catalogueTexts.
    void codesWithoutTextShowNothing()
    {
        CVQTDSDPlayerApp app;
        QSignalSpy shown(&app, &CVQTDSDPlayerApp::errorShown);
        app.ReportError(ErrorTextForCode(0, u"/a"));
        app.ReportError(ErrorTextForCode(-1200, u"/a"));
        app.ReportError(u"");
        // There is no signal to wait for, so the events queued for the app are delivered here.
        // Without this the count would be zero even if a report were still on its way.
        QCoreApplication::sendPostedEvents(&app);
        QCOMPARE(shown.count(), 0);
        QVERIFY(app.ErrorDialog() == nullptr);
    }

    void catalogueTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The rows made by ErrorTextForCode pass the path "/x", but just the file errors -1101 and
        // -1104 quote it; the others must leave it out.
        QTest::newRow("-1000") << QString::fromStdU16String(ErrorTextForCode(-1000, u"/x"))
                               << QStringLiteral("Parameter error occurred (may be a BUG)");
        QTest::newRow("-1001") << QString::fromStdU16String(ErrorTextForCode(-1001, u"/x"))
                               << QStringLiteral(
                                      "Illegal control sequence error occurred (may be a BUG)");
        QTest::newRow("-1101") << QString::fromStdU16String(ErrorTextForCode(-1101, u"/x"))
                               << QStringLiteral("Audio file is broken (\"/x\")");
        QTest::newRow("-1104") << QString::fromStdU16String(ErrorTextForCode(-1104, u"/x"))
                               << QStringLiteral("Too large file (\"/x\")");
        // An unknown code is printed as 32-bit two's complement in hex, so -5 becomes fffffffb.
        QTest::newRow("-5") << QString::fromStdU16String(ErrorTextForCode(-5, u"/x"))
                            << QStringLiteral("Unknown error (error code = fffffffb)");
        // The rate is cut to whole hertz, not rounded: 44100.9 gives 44100. The false before it
        // selects the word PCM, true selects DSD.
        QTest::newRow("44100.9") << QString::fromStdU16String(
                                        UnsupportedFormatText(u"Dev", false, 44100.9))
                                 << QStringLiteral(
                                        "Playback device does not support source media format "
                                        "(device = Dev / PCM / 44100 [Hz])");
        QTest::newRow("dsd") << QString::fromStdU16String(
                                    UnsupportedFormatText(u"Dev", true, 2822400.0))
                             << QStringLiteral(
                                    "Playback device does not support source media format "
                                    "(device = Dev / DSD / 2822400 [Hz])");
        QTest::newRow("device") << QString::fromStdU16String(DeviceUnavailableText(u"Dev"))
                                << QStringLiteral(
                                       "Playback device is not available (device = Dev)");
        // This text prints its code as a signed decimal number, unlike the hex of the unknown
        // error.
        QTest::newRow("25027") << LoadFormattedString(25027, {-1000})
                               << QStringLiteral("audio device error (code = -1000)");
    }
    void catalogueTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // Closing hides the window and drops its lines but keeps the object, so the pointer taken
    // before the first close is still used after it.
    void closingEmptiesTheWindow()
    {
        CVQTDSDPlayerApp app;
        QSignalSpy shown(&app, &CVQTDSDPlayerApp::errorShown);
        app.ReportError(u"first");
        app.ReportError(u"second");
        QTRY_COMPARE(shown.count(), 2);
        CDlgErrorNotify* dialog = app.ErrorDialog();
        QCOMPARE(dialog->Edit()->toPlainText(), QStringLiteral("first\nsecond"));
        QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QVERIFY(dialog->Text().isEmpty());
        // If closing merely hid the old lines, "first" and "second" would stand above this one.
        app.ReportError(u"third");
        QTRY_COMPARE(shown.count(), 3);
        QCOMPARE(app.ErrorDialog(), dialog);  // the same window again
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->Edit()->toPlainText(), QStringLiteral("third"));
        // Escape closes it the same way.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        app.ReportError(u"fourth");
        QTRY_COMPARE(shown.count(), 4);
        QCOMPARE(dialog->Edit()->toPlainText(), QStringLiteral("fourth"));
    }

    void windowSizeAndControls()
    {
        CDlgErrorNotify dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("VELMAR-AudioPlayer Error"));
        QCOMPARE(dialog.CloseButton()->text(), QStringLiteral("Close"));
        QVERIFY(dialog.Edit()->isReadOnly());
        dialog.resize(50, 40);
        // The size may settle only after the window system has answered, so it is waited for. The
        // request for 50 x 40 must end at no less than the minimum.
        QTRY_VERIFY(dialog.width() >= 200 && dialog.height() >= 150);
        QCOMPARE(dialog.minimumSize(), QSize(200, 150));
        dialog.resize(600, 400);
        QTRY_COMPARE(dialog.size(), QSize(600, 400));
        // Button size, edit width and margins are taken at 600 x 400 and compared at 700 x 500.
        // The 100 extra pixels of width must go to the edit field, while the button keeps its size
        // and its distance from the lower right corner.
        const QSize button = dialog.CloseButton()->size();
        const int editWidth = dialog.Edit()->width();
        // QRect::right() is the last column inside the button, so this is one more than the
        // visible gap; the later measurement counts the same way.
        const int rightMargin = dialog.width() - dialog.CloseButton()->geometry().right();
        const int bottomMargin = dialog.height() - dialog.CloseButton()->geometry().bottom();
        dialog.resize(700, 500);
        // Waiting for the new edit width also makes sure the layout has run before the button is
        // checked below.
        QTRY_COMPARE(dialog.Edit()->width(), editWidth + 100);
        QCOMPARE(dialog.CloseButton()->size(), button);
        QCOMPARE(dialog.width() - dialog.CloseButton()->geometry().right(), rightMargin);
        QCOMPARE(dialog.height() - dialog.CloseButton()->geometry().bottom(), bottomMargin);
    }

    void everyUsedStringIdLoads()
    {
        for (AppStringId id : kUsedAppStringIds)
            QVERIFY2(LoadAppString(id).has_value(), qPrintable(QString::number(id)));
        // Both ends of the range are included, which makes twelve ids, checked whether or not
        // kUsedAppStringIds lists them.
        for (std::uint32_t id = 25016; id <= 25027; ++id)
            QVERIFY2(LoadAppString(id).has_value(), qPrintable(QString::number(id)));
        QCOMPARE(*LoadAppString(kIdsAppTitle), QStringLiteral("VELMAR-AudioPlayer"));
        QCOMPARE(*LoadAppString(kIdsDocTemplate),
                 QStringLiteral("VELMAR-AudioPlayer\n\nVELMAR-AudioPlayer\n\n\nVELMAR-AudioPlayer."
                                "Document\nVELMAR-AudioPlayer.Document"));
        QCOMPARE(*LoadAppString(113),
                 QStringLiteral("Playlist has been changed. Do you want to save?"));
        QVERIFY(AppStringIds().size() > 50);
        // Stays false if nothing is thrown or if the exception carries another id than the one
        // asked for.
        bool thrown = false;
        try {
            LoadFormattedString(4242);
        } catch (const CResourceException& e) {
            thrown = e.Id() == 4242;
        }
        QVERIFY(thrown);
    }
};

VELMAR_APP_TEST(ErrorReportingTest);
#include "ErrorReportingTest.moc"
