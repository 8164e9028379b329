// The main window's view and frame: commands, questions, the reports of the
// toolkit and the frame's messages, on the real program objects.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include "AppTestRegistry.h"
#include "AppTestSupport.h"
#include "app/AppMessages.h"
#include "app/CAppMessageEvent.h"
#include "app/CAppMprisLink.h"
#include "app/CMainFrame.h"
#include "app/CMainMenu.h"
#include "app/CVQTDSDPlayerApp.h"
#include "app/controls/CCustomButton.h"
#include "app/controls/CLcdDisplayAreaCtrl.h"
#include "app/controls/CSeekbarSliderCtrl.h"
#include "app/engine/CEngineBridge.h"
#include "app/mpris/CMprisService.h"
#include "app/playlist/CExListCtrl.h"
#include "app/resources/StringTable.h"
#include "app/view/CVQTDSDPlayerView.h"
#include "app/view/SavedPosition.h"
#include "app/view/SeekThumbRule.h"
#include "app/view/TimeText.h"
#include "app/view/WindowTitle.h"
#include "frontend/CAppConfigData.h"
#include "frontend/ConfigStore.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CPlaylistCtrlImpl.h"
#include "toolkit/Toolkit.h"

using namespace velmar;

namespace {

// Answers -1 when there is no playlist, so that waiting for a count of 0 is not satisfied before
// the list exists.
std::int32_t PlaylistCount()
{
    auto list = TkGetPlaylist();
    return list ? (*list)->GetCount() : -1;
}

bool PlaylistModified()
{
    auto list = TkGetPlaylist();
    return list && (*list)->IsModified();
}

// Cancels the next file dialog that opens (the playlist's Save as).
void CancelNextFileDialog(int* seen)
{
    // The timer has no parent and deletes itself after it has rejected a dialog, so it is started
    // only where a dialog is expected. The counter behind the pointer must live until then.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            ++*seen;
            dialog->reject();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

}  // namespace

// Runs the real app with its window, playlist and player. A test calls Start(), which builds a
// config home, WAV files and the app, and hooks the view's message boxes. It then queues answers,
// triggers a command, posts a message or sends input, and waits for the result. The hook notes
// each box's id in questions_ and anything wrong with a box in boxFaults_, which cleanup() turns
// into a failure. Frame(), View() and Action() may be used only while app_ holds a started app.
class MainViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ScopedConfigHome> home_;
    std::unique_ptr<QTemporaryDir> files_;
    // Declared after the config home and the track folder so that it is destroyed before them;
    // cleanup() keeps the same order.
    std::unique_ptr<CVQTDSDPlayerApp> app_;
    // Ids of the message boxes shown since init(), in order. Tests compare it to prove that a
    // question came once or not at all.
    QList<std::uint32_t> questions_;
    // Collected here because a failed check inside the signal handler would only leave the
    // handler; cleanup() reports them.
    QStringList boxFaults_;
    // What the next boxes are answered with, in order; empty: the first button.
    QList<QMessageBox::StandardButton> answers_;
    // Answers that are no button: the Escape key and the title bar's close.
    static constexpr auto kEscape = static_cast<QMessageBox::StandardButton>(0x7001);
    static constexpr auto kCloseRequest = static_cast<QMessageBox::StandardButton>(0x7002);

    CMainFrame* Frame() const { return app_->MainFrame(); }
    CVQTDSDPlayerView* View() const { return Frame()->View(); }
    QAction* Action(int id) const { return Frame()->Menu()->Action(id); }

    // Brings up the app with the given number of WAV files in its playlist. An empty device name
    // leaves the player without a device, as playWithoutADevice needs.
    void Start(int tracks, const QString& device = QStringLiteral("File capture (unpaced)"))
    {
        // The config home must be in place before the app is built, or the app would work on
        // another configuration.
        home_ = std::make_unique<test::ScopedConfigHome>();
        files_ = std::make_unique<QTemporaryDir>();
        QStringList paths;
        for (int i = 0; i < tracks; ++i)
            paths << test::WriteWav(files_->filePath(QStringLiteral("track %1.wav").arg(i)));
        app_ = std::make_unique<CVQTDSDPlayerApp>();
        QVERIFY(app_->InitInstance(paths));
        QVERIFY(Frame() != nullptr);
        // The device is changed in the config after startup, so the engine has to be given the
        // settings again.
        app_->GetConfig()->Device.value = device.toStdU16String();
        TkApplySettings(EngineSettingsOf(*app_->GetConfig()), false);
        // The handler runs while the box is open and answers it at once; otherwise the command
        // that asked would never return.
        connect(View(), &CVQTDSDPlayerView::messageBoxShown, this,
                [this](QMessageBox* box, std::uint32_t id) {
                    questions_ << id;
                    // Each box uses up one queued answer. With none left, NoButton stands for the
                    // first button.
                    const QMessageBox::StandardButton answer =
                        answers_.isEmpty() ? QMessageBox::NoButton : answers_.takeFirst();
                    // Boxes must have no caption of their own.
                    if (!box->windowTitle().isEmpty())
                        boxFaults_ << QStringLiteral("caption ") + box->windowTitle();
                    // Whether the box has a Cancel button decides what Escape and closing mean, so
                    // the two kinds are tested differently.
                    if (box->button(QMessageBox::Cancel) != nullptr) {
                        // Escape and the title bar's close mean Cancel here.
                        if (answer == kEscape || answer == kCloseRequest) {
                            if (answer == kEscape)
                                QTest::keyClick(box, Qt::Key_Escape);
                            else
                                box->close();
                            // Both must have closed the box. There is no button left to click, so
                            // the handler ends here.
                            if (box->isVisible())
                                boxFaults_ << QStringLiteral("Cancel box stayed open");
                            return;
                        }
                    } else {
                        // Only the buttons answer: Escape and a close request do not.
                        QTest::keyClick(box, Qt::Key_Escape);
                        // On a box without Cancel these two attempts must have no effect; a button
                        // click then answers it. A box that vanished is noted as a fault.
                        box->close();
                        if (!box->isVisible())
                            boxFaults_ << QStringLiteral("closed without a button");
                    }
                    // value(0) gives null for a box without buttons and button() gives null for
                    // one it lacks; the check below catches both.
                    QAbstractButton* button = answer == QMessageBox::NoButton
                                                  ? box->buttons().value(0)
                                                  : box->button(answer);
                    QVERIFY(button != nullptr);
                    QTest::mouseClick(button, Qt::LeftButton);
                });
        // The files are added in the background. After this wait a test can count on the list
        // being complete; with no tracks it still waits until a playlist exists.
        QTRY_COMPARE(PlaylistCount(), tracks);
    }

private slots:
    // The app is not built here because the tests choose their own track count and device, and
    // some need no app.
    void init()
    {
        questions_.clear();
        answers_.clear();
    }

    void cleanup()
    {
        // Emptied in the same step, so faults of one test are not reported again by the next.
        const QStringList faults = std::exchange(boxFaults_, {});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        // Tests of plain functions never call Start(), so there may be no app. Otherwise it is
        // shut down before the files it plays and its configuration folder are removed.
        if (app_)
            app_->ExitInstance();
        app_.reset();
        files_.reset();
        home_.reset();
    }

    void newPlaylistWithAChangedPlaylist_data()
    {
        QTest::addColumn<bool>("cdMode");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("saveDialogs");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("tracksAfter");
        QTest::newRow("No discards") << false << QList<int>{QMessageBox::No} << 0 << 1 << 0;
        // Yes opens the Save as dialog. Cancelling that must also cancel the new playlist, so the
        // two tracks stay.
        QTest::newRow("Yes then a cancelled save keeps it")
            << false << QList<int>{QMessageBox::Yes} << 1 << 1 << 2;
        QTest::newRow("a CD playlist is never offered") << true << QList<int>{} << 0 << 0 << 0;
        QTest::newRow("Cancel keeps it") << false << QList<int>{QMessageBox::Cancel} << 0 << 1 << 2;
        QTest::newRow("Escape keeps it") << false << QList<int>{int{kEscape}} << 0 << 1 << 2;
        QTest::newRow("the box's close keeps it")
            << false << QList<int>{int{kCloseRequest}} << 0 << 1 << 2;
    }
    void newPlaylistWithAChangedPlaylist()
    {
        QFETCH(bool, cdMode);
        QFETCH(QList<int>, answers);
        QFETCH(int, saveDialogs);
        QFETCH(int, questions);
        QFETCH(int, tracksAfter);
        Start(2);
        // Adding the files has already marked the playlist as changed; without that there would be
        // no question to test.
        QVERIFY(PlaylistModified());
        if (cdMode)  // the toolkit's report for a CD's track list
            app_->Bridge()->OnPlaylistChanged(kPlaylistIsAudioCd);
        QCOMPARE(View()->CdMode(), cdMode);
        for (int a : answers)
            answers_ << static_cast<QMessageBox::StandardButton>(a);
        int dialogs = 0;
        if (saveDialogs > 0)
            CancelNextFileDialog(&dialogs);
        // The question and the Save as dialog are answered inside this call, so both counts are
        // final when it returns. Only the playlist itself has to be waited for.
        Action(kCmdNewPlaylist)->trigger();
        QCOMPARE(questions_.size(), questions);
        if (questions > 0)
            QCOMPARE(questions_.first(), 113u);
        QCOMPARE(dialogs, saveDialogs);
        QTRY_COMPARE(PlaylistCount(), tracksAfter);
    }

    void exitAndCloseAskOnce_data()
    {
        QTest::addColumn<bool>("viaWindowSystem");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Exit, No") << false << int{QMessageBox::No} << true;
        QTest::newRow("Close button, No") << true << int{QMessageBox::No} << true;
        QTest::newRow("Close button, Yes and cancel") << true << int{QMessageBox::Yes} << false;
        QTest::newRow("Exit, Yes and cancel") << false << int{QMessageBox::Yes} << false;
        QTest::newRow("Exit, Cancel") << false << int{QMessageBox::Cancel} << false;
        QTest::newRow("Close button, Escape") << true << int{kEscape} << false;
        QTest::newRow("Exit, the box's close") << false << int{kCloseRequest} << false;
    }
    void exitAndCloseAskOnce()
    {
        QFETCH(bool, viaWindowSystem);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        Start(1);
        QVERIFY(PlaylistModified());
        // Must be listening before the close, since the signal marks the end of the shutdown.
        QSignalSpy terminated(Frame(), &CMainFrame::toolkitTerminated);
        answers_ << static_cast<QMessageBox::StandardButton>(answer);
        int dialogs = 0;
        // Only the answer Yes leads to a Save as dialog.
        if (answer == QMessageBox::Yes)
            CancelNextFileDialog(&dialogs);
        if (viaWindowSystem) {
            QVERIFY(Frame()->windowHandle() != nullptr);
            Frame()->windowHandle()->close();  // the window system's close
        } else {
            Action(kCmdExit)->trigger();
        }
        if (closes) {
            QTRY_COMPARE(terminated.count(), 1);
            QVERIFY(!Frame()->isVisible());
        } else {
            QCOMPARE(dialogs, answer == QMessageBox::Yes ? 1 : 0);
            // Gives a late close or shutdown the chance to happen before the test says that there
            // was none.
            QCoreApplication::processEvents();
            QVERIFY(Frame()->isVisible());
            QCOMPARE(terminated.count(), 0);
            QCOMPARE(PlaylistCount(), 1);
        }
        // Exactly one entry: a close that asked in the command and again in the close event would
        // leave two.
        QCOMPARE(questions_, QList<std::uint32_t>{113});
    }

    void playWithoutADevice_data()
    {
        QTest::addColumn<bool>("context");
        QTest::addColumn<QList<std::uint32_t>>("boxes");
        QTest::newRow("context Play shows 115") << true << QList<std::uint32_t>{115};
        QTest::newRow("menu Play shows nothing") << false << QList<std::uint32_t>{};
    }
    void playWithoutADevice()
    {
        QFETCH(bool, context);
        QFETCH(QList<std::uint32_t>, boxes);
        // The empty device name makes playing impossible. The context menu must then say so with
        // string 115, while the main menu's Play stays silent.
        Start(2, QString());
        QSignalSpy started(app_->Bridge(), &CEngineBridge::started);
        CExListCtrl* list = View()->Playlist();
        // The list is brought up to date first, because visualRect() gives an invalid rectangle
        // for a row the model does not have.
        list->Refresh();
        const QRect row0 = list->visualRect(list->model()->index(0, 1));
        QVERIFY(row0.isValid());
        // The row's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row0.center());
        QCOMPARE(View()->ListControl()->GetSelectedCount(), 1);
        if (context) {
            // The context menu's first item is Play.
            QTimer::singleShot(0, this, [] {
                // Runs while the popup menu is open: the signal emitted below returns only after
                // the menu has closed, so this had to be queued before it.
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QVERIFY(menu != nullptr);
                QCOMPARE(menu->actions().value(0)->text(), LoadAppString(233).value());
                menu->actions().value(0)->trigger();
                // Triggering an action from code does not close its menu.
                menu->close();
            });
            emit list->contextRequested(row0.center());
        } else {
            Action(kCmdPlay)->trigger();
            // Shows that the menu command had no device either, and that its silence does not come
            // from a successful start.
            QCOMPARE(TkPlay(), kTkNotPossible);
        }
        QCOMPARE(questions_, boxes);
        // Lets a late start report arrive before the test claims there was none.
        QCoreApplication::processEvents();
        QCOMPARE(started.count(), 0);
        QVERIFY(!View()->Playing());
    }

    // Every dialog opens from its menu command; each is closed from a timer
    // (with a fallback) so the test cannot hang on it.
    void dialogsOpenFromTheMenus_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("dialog");
        // The names are those of Qt's meta-object, which include the namespace.
        QTest::newRow("About") << int{kCmdAbout} << QStringLiteral("velmar::CDlgAboutbox");
        QTest::newRow("Device") << int{kCmdDevice} << QStringLiteral("velmar::CDlgConfig");
        QTest::newRow("Open audio CD")
            << int{kCmdOpenAudioCd} << QStringLiteral("velmar::CDlgOpenCD");
    }
    void dialogsOpenFromTheMenus()
    {
        QFETCH(int, command);
        QFETCH(QString, dialog);
        Start(1, QString());
        answers_ << QMessageBox::No;  // Open audio CD first asks about the changed list
        QString shown;
        // Started before the command, because trigger() does not return until the dialog has
        // closed.
        QTimer closer;
        closer.setInterval(50);
        connect(&closer, &QTimer::timeout, this, [&] {
            // A later modal window overwrites the name of an earlier one, so what is compared is
            // the last one seen.
            if (QWidget* modal = QApplication::activeModalWidget()) {
                shown = QString::fromLatin1(modal->metaObject()->className());
                if (auto* d = qobject_cast<QDialog*>(modal))
                    d->reject();
            }
        });
        closer.start();
        Action(command)->trigger();
        closer.stop();
        QCOMPARE(shown, dialog);
    }

    void doubleClick_data()
    {
        QTest::addColumn<int>("row");  // -1: below the last row
        QTest::addColumn<int>("plays");
        QTest::newRow("second row plays it") << 1 << 1;
        QTest::newRow("below the last row plays nothing") << -1 << -1;
    }
    void doubleClick()
    {
        QFETCH(int, row);
        QFETCH(int, plays);
        Start(2);
        QSignalSpy started(app_->Bridge(), &CEngineBridge::started);
        // What the view showed right after the start report (a short track soon ends).
        QList<std::pair<int, int>> shown;
        // Qt calls slots in the order of connection. This one is connected after startup, so it
        // runs after those the app connected to the same signal by then.
        connect(app_->Bridge(), &CEngineBridge::started, this,
                [this, &shown](quint32, qint32 index) {
                    shown << std::pair{View()->PlayingIndex(),
                                       View()->ListControl()->GetItemImage(index)};
                });
        CExListCtrl* list = View()->Playlist();
        list->Refresh();
        const QRect last = list->visualRect(list->model()->index(1, 1));
        // A row of -1 means a point 30 pixels below the last row, where no item lies. The check
        // below makes sure that point is still inside the viewport.
        const QPoint at = row >= 0 ? list->visualRect(list->model()->index(row, 1)).center()
                                   : QPoint(last.center().x(), last.bottom() + 30);
        QVERIFY(list->viewport()->rect().contains(at));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        if (plays >= 0) {
            QTRY_VERIFY_WITH_TIMEOUT(started.count() >= 1, 30000);
            QCOMPARE(started.first().at(1).toInt(), plays);
            // At the moment of the start report the view must already name the row as playing and
            // show the playing image on it.
            QCOMPARE(shown.first(), (std::pair{plays, int{kImagePlaying}}));
        } else {
            // Play and stop the first row: the player has seen everything before.
            TkPlayItem(0);
            QTRY_VERIFY_WITH_TIMEOUT(started.count() >= 1, 30000);
            QCOMPARE(started.first().at(1).toInt(), 0);
        }
        // Stopped and waited for, so that no test ends in the middle of playback.
        Action(kCmdStop)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!View()->Playing(), 30000);
    }

    void seekTooltipText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        // 3665 seconds are 1 hour, 1 minute and 5 seconds. Hours appear from 3600 on; below that
        // the minutes have no leading zero, as in 0:00.
        QTest::newRow("3665") << 3665 << "1:01:05";
        QTest::newRow("3599") << 3599 << "59:59";
        QTest::newRow("3600") << 3600 << "1:00:00";
        QTest::newRow("0") << 0 << "0:00";
        // 17 * 3600 seconds, more than a signed 16-bit number can hold.
        QTest::newRow("17 h") << 61200 << "17:00:00";
    }
    void seekTooltipText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(SeekTooltipText(seconds), text);
    }

    void seekThumbRule_data()
    {
        QTest::addColumn<quint32>("now");
        QTest::addColumn<quint32>("touch");
        QTest::addColumn<bool>("dragging");
        QTest::addColumn<bool>("moves");
        // The thumb stays put for 250 ms after a touch: 10249 is 249 ms after 10000 and too early,
        // 10250 is just late enough.
        QTest::newRow("249 ms after") << 10249u << 10000u << false << false;
        QTest::newRow("250 ms after") << 10250u << 10000u << false << true;
        QTest::newRow("dragging") << 20000u << 10000u << true << false;
        // An equal tick lets the thumb move, unlike the 249 ms of the first row.
        QTest::newRow("same tick") << 10000u << 10000u << false << true;
        // A tick lower than the touch means that the 32-bit counter has wrapped, and the thumb may
        // move at once.
        QTest::newRow("tick went back (wrapped)") << 5u << 0xFFFFFF00u << false << true;
        // Only 239 ms have passed here. Adding 250 to the touch would wrap around to 10, and a
        // plain comparison with that would wrongly let the thumb move.
        QTest::newRow("touch near the top, 250 would overflow")
            << 0xFFFFFFFFu << 0xFFFFFF10u << false << false;
        // 0xFFFFFF05 plus 250 is exactly 0xFFFFFFFF, the largest sum that does not overflow, and
        // the current tick has just reached it.
        QTest::newRow("touch exactly at the last safe tick")
            << 0xFFFFFFFFu << 0xFFFFFF05u << false << true;
    }
    void seekThumbRule()
    {
        QFETCH(quint32, now);
        QFETCH(quint32, touch);
        QFETCH(bool, dragging);
        QFETCH(bool, moves);
        QCOMPARE(SeekThumbMayMove(now, touch, dragging), moves);
    }

    void seekBarHoldOffInTheView()
    {
        Start(1);
        std::uint32_t tick = 1000;
        // The view keeps a function that refers to the local tick, so the source is taken out
        // again at the end of the test.
        View()->SetTickSource([&tick] { return tick; });
        CSeekbarSliderCtrl* bar = View()->SeekBar();
        // Gives the bar a range in which the position 60 sent below fits.
        bar->setMaximum(400);
        View()->OnDragStateChanged(0);  // touched at 1000
        // 100 ms after the touch the playback time must not move the bar; at 1250 the 250 ms are
        // over and it goes to 60.
        tick = 1100;
        View()->OnSeekBarTime(50);
        QCOMPARE(bar->value(), 0);
        tick = 1250;
        View()->OnSeekBarTime(60);
        QCOMPARE(bar->value(), 60);
        View()->SetTickSource({});
    }

    void windowTitle_data()
    {
        QTest::addColumn<QString>("track");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("title");
        // Without a track the title is the program's name alone, even if a percentage is given. A
        // percentage of -1 means that nothing is loading.
        QTest::newRow("no track") << QString() << 42 << "VELMAR-AudioPlayer";
        QTest::newRow("playing") << "Song" << -1 << "Song - VELMAR-AudioPlayer";
        QTest::newRow("loading 42") << "Song" << 42 << "[Loading 42%...] Song - VELMAR-AudioPlayer";
    }
    void windowTitle()
    {
        QFETCH(QString, track);
        QFETCH(int, percent);
        QFETCH(QString, title);
        // A null QString in the data row stands for no track, because a test column cannot leave
        // its value out.
        const std::optional<QString> name =
            track.isNull() ? std::nullopt : std::optional<QString>(track);
        QCOMPARE(MainWindowTitle(QStringLiteral("VELMAR-AudioPlayer"), name, percent,
                                 QStringLiteral("Loading")),
                 title);
    }

    void transportButtonsNameTheirKeys_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("tip");
        QTest::newRow("stop") << int{kCmdStop} << QStringLiteral("Stop (Ctrl+.)");
        QTest::newRow("pause") << int{kCmdPause} << QStringLiteral("Pause (Space)");
        QTest::newRow("previous") << int{kCmdPrevious} << QStringLiteral("Previous (Ctrl+Left)");
        QTest::newRow("next") << int{kCmdNext} << QStringLiteral("Next (Ctrl+Right)");
        // Play has no key in its tip, so the brackets must be missing too.
        QTest::newRow("play") << int{kCmdPlay} << QStringLiteral("Play");
    }
    void transportButtonsNameTheirKeys()
    {
        QFETCH(int, id);
        QFETCH(QString, tip);
        Start(0);
        QCOMPARE(View()->Button(id)->toolTip(), tip);
    }

    void loadingMessages()
    {
        Start(1);
        QProgressBar* bar = View()->LoadingBar();
        QVERIFY(!bar->isVisible());
        struct Step {
            int value;
            bool visible;
            int position;
        };
        // The steps build on each other. 50 shows the bar, 101 is out of range and changes
        // nothing, 100 hides the bar without moving it, and -1 leaves it hidden at 50.
        const Step steps[] = {{50, true, 50}, {101, true, 50}, {100, false, 50}, {-1, false, 50}};
        for (const Step& step : steps) {
            // The event queue takes ownership of a posted event and deletes it, so it has to come
            // from new.
            QCoreApplication::postEvent(Frame(),
                                        new CAppMessageEvent(kAppMsgLoading, step.value, 0));
            QCoreApplication::processEvents();
            QCOMPARE(bar->isVisible(), step.visible);
            QCOMPARE(bar->value(), step.position);
        }
        QCOMPARE(View()->SeekBar()->isEnabled(), true);  // enabled again by the end
    }

    void elapsedMessageReachesTheLcd()
    {
        Start(1);
        // 6003 seconds are 1 * 3600 + 40 * 60 + 3.
        QCoreApplication::postEvent(Frame(), new CAppMessageEvent(kAppMsgElapsed, 6003, 0));
        QCoreApplication::processEvents();
        // 1:40:03 shows as 100:03.
        const LcdDigits& digits = View()->Lcd()->Digits();
        // A second display set to the same time supplies the expected digits, so the test need not
        // know how they are stored.
        CLcdDisplayAreaCtrl probe;
        probe.SetTime(1, 40, 3);
        QCOMPARE(digits, probe.Digits());
    }

    void fileListOfThreePaths()
    {
        Start(0);
        QStringList paths;
        for (int i = 0; i < 3; ++i)
            paths << test::WriteWav(files_->filePath(QStringLiteral("handed %1.wav").arg(i)));
        // One message carries several paths, joined by a bar.
        QCoreApplication::postEvent(
            Frame(), new CAppMessageEvent(kAppMsgFileList, 0, 0, paths.join(QLatin1Char('|'))));
        QTRY_COMPARE(PlaylistCount(), 3);
    }

    void badFilesHandedOver()
    {
        Start(0);
        QSignalSpy errors(app_.get(), &CVQTDSDPlayerApp::errorShown);
        const QString good = test::WriteWav(files_->filePath(QStringLiteral("good.wav")));
        const QString missing = files_->filePath(QStringLiteral("missing.wav"));
        const QString folder = files_->filePath(QStringLiteral("folder.wav"));
        QDir().mkpath(folder);
        const QString text = files_->filePath(QStringLiteral("text.wav"));
        test::WriteFile(text, "not a sound file at all, just words");
        // The good file stands between the bad ones, so a bad file before it must not end the
        // loading. The missing file, the folder named like a WAV file and the text file each give
        // one error.
        QCoreApplication::postEvent(
            Frame(), new CAppMessageEvent(kAppMsgFileList, 0, 0,
                                          QStringList{missing, good, folder, text}.join('|')));
        QTRY_COMPARE(PlaylistCount(), 1);
        QTRY_COMPARE(errors.count(), 3);
    }

    void columnWidthReachesTheConfigFile()
    {
        Start(1);
        QHeaderView* header = View()->Playlist()->horizontalHeader();
        header->resizeSection(2, 233);  // the Title column
        // The config object has the new width at once; the file is looked at only after the frame
        // has closed.
        QCOMPARE(app_->GetConfig()->ColumnTitle.value, 233);
        Frame()->CloseForSession();
        QTRY_VERIFY(!Frame()->isVisible());
        QVERIFY(test::ReadFile(home_->IniPath()).contains("Title=233"));
    }

    void arrowKeysOnTheFaceMoveThePlaylistSelection()
    {
        Start(3);
        CExListCtrl* list = View()->Playlist();
        list->Refresh();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 1)).center());
        // The search begins after the given row, so -1 finds the first selected one.
        QCOMPARE(View()->ListControl()->GetNextSelected(-1), 0);
        // A key the face itself gets (no control there takes keys).
        QTest::keyClick(View(), Qt::Key_Down);
        // The keys go to the view and not to the list. Two steps down lead from row 0 to row 2,
        // and one up to row 1, still with a single row selected.
        QTest::keyClick(View(), Qt::Key_Down);
        QCOMPARE(View()->ListControl()->GetNextSelected(-1), 2);
        QTest::keyClick(View(), Qt::Key_Up);
        QCOMPARE(View()->ListControl()->GetNextSelected(-1), 1);
        QCOMPARE(View()->ListControl()->GetSelectedCount(), 1);
    }

    void removeFilesFollowsTheSelection()
    {
        Start(2);
        QMenu* file = Frame()->Menu()->TopLevel(0);
        for (bool select : {false, true}) {
            View()->ListControl()->SetItemSelected(0, select);
            // Emitted in place of opening the menu: the command's state is brought up to date at
            // this signal, not when the selection changes.
            emit file->aboutToShow();
            QCOMPARE(Action(kCmdRemoveFiles)->isEnabled(), select);
        }
    }

    void menusTakeTheirTextsFromTheStringTable()
    {
        Start(0);
        // Pairs of a command and the id of the string its menu item must show.
        const std::pair<int, std::uint32_t> labels[] = {
            {kCmdOpen, 213},   {kCmdExit, 221},  {kCmdStop, 222},       {kCmdShuffle, 227},
            {kCmdDevice, 228}, {kCmdAbout, 229}, {kCmdRepeatTitle, 232}};
        for (auto [id, string] : labels)
            QCOMPARE(Action(id)->text(), LoadAppString(string).value());
        QCOMPARE(Frame()->Menu()->TopLevel(2)->title(), LoadAppString(210).value());
        QCOMPARE(Frame()->Menu()->Order()->title(), LoadAppString(212).value());
        QCOMPARE(Action(kCmdNewPlaylist)->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
        QCOMPARE(Action(kCmdOpen)->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        QCOMPARE(Action(kCmdDocumentSave)->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        // The face's width, the designed height at first, no maximise button.
        QVERIFY(!(Frame()->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Equal limits mean that the width is fixed; only the height can change.
        QCOMPARE(Frame()->minimumWidth(), Frame()->maximumWidth());
        QCOMPARE(View()->size(), QSize(648, 533));
    }

    // A taller window gives the playlist the height, and the next start
    // comes back as tall.
    void aTallerWindowGivesThePlaylistTheHeight()
    {
        Start(3);
        CExListCtrl* list = View()->Playlist();
        // The differences are measured from the heights at the start, so the height of menu and
        // frame parts does not matter.
        const int listHeight = list->height();
        const int frameHeight = Frame()->height();
        // The 200 extra pixels must all reach the view and, inside it, the playlist.
        Frame()->resize(Frame()->width(), frameHeight + 200);
        QTRY_COMPARE(View()->height(), 533 + 200);
        QCOMPARE(View()->width(), 648);
        QCOMPARE(list->height(), listHeight + 200);
        // QRect::bottom() is the last row inside the list, so three free pixel rows lie between it
        // and the loading bar.
        QCOMPARE(list->geometry().bottom(), View()->LoadingBar()->geometry().top() - 4);
        // Not below the face's own height.
        Frame()->resize(Frame()->width(), frameHeight - 100);
        // A frame 100 pixels lower than at the start must not press the view below its 533.
        QTRY_COMPARE(View()->height(), 533);
        QCOMPARE(list->height(), listHeight);
        Frame()->resize(Frame()->width(), frameHeight + 150);
        QTRY_COMPARE(View()->height(), 533 + 150);
        answers_ << QMessageBox::No;  // the list of three is not kept as a file
        QVERIFY(Frame()->close());
        // What is saved is the height of the view, 683, and not that of the frame around it.
        QCOMPARE(app_->GetConfig()->Height.value, 533 + 150);
        QVERIFY(test::ReadFile(home_->IniPath()).contains("Height=683"));
        app_->ExitInstance();
        // The config home stays the same, so the second app reads the height which the first one
        // wrote on closing.
        app_ = std::make_unique<CVQTDSDPlayerApp>();
        QVERIFY(app_->InitInstance({}));
        QTRY_COMPARE(View()->height(), 533 + 150);
        QCOMPARE(View()->Playlist()->height(), listHeight + 150);
    }

    void savedPosition_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("visible");
        QTest::newRow("on the screen") << QPoint(100, 50) << true;
        QTest::newRow("far right") << QPoint(5000, 50) << false;
        // The window would reach from -200 to 380 and so lie partly on the screen. It still does
        // not count as visible, because its top edge is what matters.
        QTest::newRow("above") << QPoint(100, -200) << false;
        // 1920 - 1880 leaves 40 pixels of the width on the screen, which is too little; the next
        // row leaves 70, which is enough.
        QTest::newRow("only 40 px show") << QPoint(1880, 10) << false;
        QTest::newRow("70 px show") << QPoint(1850, 10) << true;
    }
    void savedPosition()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, visible);
        const QList<QRect> screens{QRect(0, 0, 1920, 1080)};
        QCOMPARE(SavedPositionVisible(QRect(0, 0, 660, 580), at, 24, screens), visible);
    }

    void removedCdEmptiesThePlaylistWithoutAQuestion_data()
    {
        QTest::addColumn<bool>("discPresent");
        QTest::addColumn<int>("tracksAfter");
        QTest::newRow("disc still there") << true << 2;
        QTest::newRow("disc removed") << false << 0;
    }
    void removedCdEmptiesThePlaylistWithoutAQuestion()
    {
        QFETCH(bool, discPresent);
        QFETCH(int, tracksAfter);
        Start(2);
        // No drive here: the toolkit's CD report and a media probe stand in for it.
        app_->Bridge()->OnPlaylistChanged(kPlaylistIsAudioCd);
        // Counts the calls and is captured by reference, so the probe is removed again before the
        // test returns.
        int probes = 0;
        View()->SetCdMediaProbe([&probes, discPresent](const QString& drive) {
            ++probes;
            return drive == QStringLiteral("/dev/sr7") && discPresent;
        });
        // Set after the probe, so that the made-up drive name is asked about through the probe
        // only.
        View()->SetCdDrive(QStringLiteral("/dev/sr7"));
        // Asked once a second; once the disc is gone the drive is forgotten.
        QTRY_VERIFY_WITH_TIMEOUT(probes >= (discPresent ? 2 : 1), 20000);
        QTRY_COMPARE(PlaylistCount(), tracksAfter);
        QCOMPARE(View()->CdMode(), discPresent);
        // Start() leaves the playlist changed, yet a CD's track list must go without the question
        // 113.
        QVERIFY(questions_.isEmpty());
        View()->SetCdMediaProbe({});
    }

    // The face tells what plays and that it is paused: the format line
    // under the LCD, the Pause button held down and the time blinking.
    void theFaceShowsTheFormatAndThePause()
    {
        // This is not the unpaced device Start() uses by default: playback has to last long enough
        // to be paused and resumed. The track has 44100 * 30 frames, which is 30 seconds.
        Start(0, QStringLiteral("File capture"));
        const QString track =
            test::WriteWav(files_->filePath(QStringLiteral("thirty.wav")), 44100 * 30);
        QCoreApplication::postEvent(Frame(), new CAppMessageEvent(kAppMsgFileList, 0, 0, track));
        QTRY_COMPARE(PlaylistCount(), 1);
        QCOMPARE(View()->FormatLine()->text(), QString());
        QCOMPARE(View()->Playlist()->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("#"));
        CCustomButton* pause = View()->Button(kCmdPause);
        // The look of the button before playing; the image taken after resuming must match it
        // again.
        const QImage released = pause->grab().toImage();
        Action(kCmdPlay)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(View()->Playing(), 30000);
        QTRY_COMPARE(View()->FormatLine()->text(),
                     QString::fromUtf8("WAVE \u00b7 44.1 kHz \u00b7 16 bit \u00b7 stereo"));
        QVERIFY(!pause->Held());
        // The lamps say what they stand for, and the lit one that it plays.
        const auto lampTip = [&](int lamp) {
            CLcdDisplayAreaCtrl* lcd = View()->Lcd();
            // Four pixels into the lamp from its corner, so the point hits the lamp itself.
            const QPoint at = CLcdDisplayAreaCtrl::LampPosition(lamp) + QPoint(4, 4);
            QHelpEvent help(QEvent::ToolTip, at, lcd->mapToGlobal(at));
            // Sent directly instead of waiting for a resting mouse. It is handled before the call
            // returns, so the tooltip can be read right after.
            QCoreApplication::sendEvent(lcd, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(lampTip(1), QStringLiteral("Lights while a FLAC file plays"));
        QCOMPARE(lampTip(0), QStringLiteral("Playing a WAVE file"));
        View()->OnCommand(kCmdPlayPause);  // Space
        QTRY_VERIFY_WITH_TIMEOUT(pause->Held(), 30000);
        QVERIFY(pause->grab().toImage() != released);
        CLcdDisplayAreaCtrl* lcd = View()->Lcd();
        // Blinking is proved by seeing both phases, the digits gone and then back.
        QTRY_VERIFY(!lcd->DigitsShown());
        QTRY_VERIFY(lcd->DigitsShown());
        QVERIFY(Action(kCmdPause)->isChecked());
        View()->OnCommand(kCmdPlayPause);  // resumes
        QTRY_VERIFY_WITH_TIMEOUT(!pause->Held(), 30000);
        // The digits must be there as soon as the pause is over, even if it ended in a dark phase.
        QVERIFY(lcd->DigitsShown());
        QCOMPARE(pause->grab().toImage(), released);
        QVERIFY(!Action(kCmdPause)->isChecked());
        // The Pause item checks itself when chosen; the pause leaves it checked.
        Action(kCmdPause)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(pause->Held(), 30000);
        // The item checks itself when chosen and the report of the pause sets it as well; together
        // they must not switch it off again.
        QVERIFY(Action(kCmdPause)->isChecked());
        Action(kCmdPause)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!pause->Held(), 30000);
        QVERIFY(!Action(kCmdPause)->isChecked());
        Action(kCmdStop)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!View()->Playing(), 30000);
        QCOMPARE(View()->FormatLine()->text(), QString());
    }

    void desktopMediaControlsDriveThePlayer()
    {
        Start(0, QStringLiteral("File capture"));
        const QString track =
            test::WriteWav(files_->filePath(QStringLiteral("five.wav")), 44100 * 5);
        QCoreApplication::postEvent(Frame(), new CAppMessageEvent(kAppMsgFileList, 0, 0, track));
        QTRY_COMPARE(PlaylistCount(), 1);
        CAppMprisLink* link = app_->Mpris();
        QVERIFY(link != nullptr);
        // A reference to the service's live state, so the later checks see each change without
        // fetching it again.
        const MprisState& shown = link->Service().State();
        // A filled playlist is enough to allow playing, although nothing has been started.
        QCOMPARE(shown.canPlay, true);
        QCOMPARE(shown.status, MprisStatus::Stopped);

        link->Play();
        QTRY_COMPARE_WITH_TIMEOUT(shown.status, MprisStatus::Playing, 30000);
        QCOMPARE(shown.track.index, 0);
        QCOMPARE(shown.track.title, QStringLiteral("five.wav"));
        // 44100 * 5 frames are five seconds, given in microseconds.
        QCOMPARE(shown.track.lengthUs, qint64{5000000});
        QVERIFY(shown.canSeek);
        link->PlayPause();
        QTRY_COMPARE_WITH_TIMEOUT(shown.status, MprisStatus::Paused, 30000);
        QVERIFY(Action(kCmdPause)->isChecked());
        // Play on a paused player must go on with the track, whereas PlayPause above switched from
        // playing to paused.
        link->Play();  // resumes
        QTRY_COMPARE_WITH_TIMEOUT(shown.status, MprisStatus::Playing, 30000);
        link->Stop();
        QTRY_COMPARE_WITH_TIMEOUT(shown.status, MprisStatus::Stopped, 30000);
        // After a stop there is no current track, shown as index -1.
        QCOMPARE(shown.track.index, -1);

        // The desktop's loop states and the repeat mode stored for each. None comes last, so that
        // going back to 0 is a real change.
        const std::pair<MprisLoop, int> loops[] = {
            {MprisLoop::Track, 1}, {MprisLoop::Playlist, 2}, {MprisLoop::None, 0}};
        for (auto [loop, mode] : loops) {
            link->SetLoop(loop);
            QCOMPARE(app_->GetConfig()->RepeatMode.value, mode);
            QCOMPARE(shown.loop, loop);
        }
        link->SetShuffle(true);
        QCOMPARE(app_->GetConfig()->ShuffleMode.value, 1);
        QVERIFY(shown.shuffle);
    }

    void savedPositionOffEveryScreenIsCentred()
    {
        // Start() is not used here, because the saved position must be in the file before the app
        // reads it.
        home_ = std::make_unique<test::ScopedConfigHome>();
        // 30000 lies beyond the screens of the test, so the saved position cannot be used as it
        // is.
        test::WriteFile(home_->IniPath(), "[Window]\nX=30000\nY=30000\n");
        app_ = std::make_unique<CVQTDSDPlayerApp>();
        QVERIFY(app_->InitInstance({}));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Centred, give or take the frame's border the window system adds later.
        const QPoint off = Frame()->frameGeometry().center() - screen.center();
        QVERIFY2(std::abs(off.x()) <= 8 && std::abs(off.y()) <= 8,
                 qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
    }
};

VELMAR_APP_TEST(MainViewTest);
#include "MainViewTest.moc"
