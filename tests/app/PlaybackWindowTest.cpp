// The whole window at work: the program plays a generated track into the
// capture device, driven by mouse clicks on the face's buttons; and a picture
// of the playing window for people to look at.
#include <signal.h>
#include <sys/resource.h>

#include <QAction>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <set>

#include "AppTestRegistry.h"
#include "AppTestSupport.h"
#include "app/CMainFrame.h"
#include "app/CMainMenu.h"
#include "app/CVQTDSDPlayerApp.h"
#include "app/controls/CCustomButton.h"
#include "app/controls/CLcdDisplayAreaCtrl.h"
#include "app/controls/CSeekbarSliderCtrl.h"
#include "app/dialogs/CDlgErrorNotify.h"
#include "app/engine/CEngineBridge.h"
#include "app/playlist/CExListCtrl.h"
#include "app/view/CVQTDSDPlayerView.h"
#include "frontend/CAppConfigData.h"
#include "frontend/ConfigStore.h"
#include "support/CaptureFiles.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CPlaylistCtrlImpl.h"
#include "toolkit/Toolkit.h"

using namespace velmar;
namespace fs = std::filesystem;

namespace {

// 16-bit stereo samples that are never 0 and differ from frame to frame.
test::Bytes RampPcm(std::uint32_t frames)
{
    test::Bytes pcm;
    for (std::uint32_t f = 0; f < frames; ++f) {
        for (std::uint32_t c = 0; c < 2; ++c) {
            // The remainder is at most 59999, so v runs from 1 to 60000 and fits 16 bits. Frame 0
            // gives 1 and 3002; frame 8572 wraps on the left, 60004 % 60000 + 1 = 5. Because no
            // sample is 0, CompareWithTrack can drop silent frames without losing any of the
            // track, and the step of 7 between neighbours makes a lost or repeated frame visible.
            const auto v = static_cast<std::uint16_t>(((f * 7 + c * 3001) % 60000) + 1);
            // Low byte first, the sample order of a WAV file; CompareWithTrack puts the bytes
            // together in the same order.
            pcm.push_back(static_cast<std::uint8_t>(v & 0xFF));
            pcm.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    return pcm;
}

QString WriteRampWav(const QString& path, const test::Bytes& pcm)
{
    test::WriteBytes(QFile::encodeName(path).toStdString(),
                     test::Riff(test::Join({test::Chunk("fmt ", test::FmtBody(1, 2, 44100, 16)),
                                            test::Chunk("data", pcm)})));
    return path;
}

// The sound frames of the capture files in order (silence, which the device
// writes around starts and pauses, left out) against the track: every 16-bit
// sample sits in the high half of the captured word, none lost or repeated.
QString CompareWithTrack(const std::vector<test::CaptureFile>& captures, const test::Bytes& pcm)
{
    // The samples are held as unsigned bit patterns, so the comparison below is exact and no sign
    // extension comes into it.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sound;
    for (const test::CaptureFile& capture : captures)
        for (std::uint64_t f = 0; f < capture.Frames(); ++f) {
            const auto l = static_cast<std::uint32_t>(capture.Sample(f, 0));
            const auto r = static_cast<std::uint32_t>(capture.Sample(f, 1));
            // A frame is dropped only when both channels are 0. A frame with a single silent
            // channel stays and is then reported as a difference.
            if (l != 0 || r != 0)
                sound.emplace_back(l, r);
        }
    // Four bytes make a frame: two channels of two bytes.
    const std::size_t frames = pcm.size() / 4;
    // The counts are compared first; the loop below indexes sound by the track's frame number and
    // relies on both having the same length.
    if (sound.size() != frames)
        return QStringLiteral("%1 frames of sound captured, the track has %2")
            .arg(sound.size())
            .arg(frames);
    for (std::size_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < 2; ++c) {
            // Example: the right sample of frame 1 lies at bytes 6 and 7. Its value is 7 + 3001 +
            // 1 = 3009, or 0x0BC1, so the captured word has to be 0x0BC10000.
            const std::uint32_t v =
                (std::uint32_t{pcm[(f * 2 + c) * 2]} | std::uint32_t{pcm[(f * 2 + c) * 2 + 1]} << 8)
                << 16;
            if ((c == 0 ? sound[f].first : sound[f].second) != v)
                return QStringLiteral("frame %1 channel %2 differs").arg(f).arg(c);
        }
    // An empty string means the capture matches; otherwise the text names the first difference and
    // the caller prints it.
    return {};
}

// Clicks the middle of a button's image (the image is its click region).
void ClickButton(CCustomButton* button)
{
    // On failure this returns from the helper only, before the pointer is used; the failure is
    // recorded for the running test.
    QVERIFY(button != nullptr);
    // The height comes from the image and not from the widget, so the click still lands on the
    // image when the widget is taller than it.
    const QPoint middle((button->width()) / 2, (button->ImageSize().height()) / 2);
    QTest::mouseClick(button, Qt::LeftButton, {}, middle);
}

// Lets a separate LCD control work out the digits, so the tests can compare times without knowing
// how digits are encoded.
LcdDigits DigitsFor(std::uint32_t h, std::uint32_t m, std::uint32_t s)
{
    CLcdDisplayAreaCtrl probe;
    probe.SetTime(h, m, s);
    return probe.Digits();
}

}  // namespace

// Drives the complete application once per test slot. A slot writes its tracks into files_, calls
// Start, then clicks or triggers commands and waits for the bridge's signals or for the widgets to
// change. The waits keep the event loop running, which is needed because the reports reach the GUI
// thread later than the click.
class PlaybackWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ScopedConfigHome> home_;
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<CVQTDSDPlayerApp> app_;

    // This and the two accessors below go through app_, so they may be used only between Start and
    // cleanup.
    CMainFrame* Frame() const { return app_->MainFrame(); }
    CVQTDSDPlayerView* View() const { return Frame()->View(); }
    QAction* Action(int id) const { return Frame()->Menu()->Action(id); }

    // The order matters: the configuration home exists before the application is created, old
    // captures are removed before anything plays, and the device is set before a test starts
    // playback. The tracks must already be on the disk.
    void Start(const QStringList& paths, const QString& device)
    {
        home_ = std::make_unique<test::ScopedConfigHome>();
        std::error_code ec;
        // Captures left by an earlier test would otherwise be read as part of this one. A folder
        // that does not exist is no error here.
        fs::remove_all(test::CaptureFolder(), ec);
        app_ = std::make_unique<CVQTDSDPlayerApp>();
        QVERIFY(app_->InitInstance(paths));
        app_->GetConfig()->Device.value = device.toStdU16String();
        TkApplySettings(EngineSettingsOf(*app_->GetConfig()), false);
        auto list = TkGetPlaylist();
        QVERIFY(list);
        // Waits for the count, since the tracks may reach the playlist after InitInstance has
        // returned.
        QTRY_COMPARE((*list)->GetCount(), paths.size());
    }

private slots:
    void init() { files_ = std::make_unique<QTemporaryDir>(); }

    // Runs after a failed or skipped test as well, so app_ can still be null. The application goes
    // first, while the configuration home and the track folder it was using still exist.
    void cleanup()
    {
        if (app_)
            app_->ExitInstance();
        app_.reset();
        home_.reset();
        files_.reset();
    }

    void playPauseStopIntoTheCapture()
    {
        // 177634 frames, about 4.03 seconds: the seek bar's maximum is therefore 4, and the track
        // does not end on a full second.
        const test::Bytes pcm = RampPcm(44100 * 4 + 1234);
        const QString track = WriteRampWav(files_->filePath(QStringLiteral("ramp.wav")), pcm);
        Start({track}, QStringLiteral("File capture"));
        // The spies are connected before the click so that an early signal is not missed.
        QSignalSpy started(app_->Bridge(), &CEngineBridge::started);
        QSignalSpy stopped(app_->Bridge(), &CEngineBridge::stopped);

        QElapsedTimer clock;
        clock.start();
        ClickButton(View()->Button(kCmdPlay));
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 30000);
        qInfo("Play click to the start report on the GUI thread: %lld ms", clock.elapsed());

        // Playing: title, mark, menus, seek bar.
        QCOMPARE(Frame()->windowTitle(), QStringLiteral("ramp.wav - VELMAR-AudioPlayer"));
        QCOMPARE(View()->ListControl()->GetItemImage(0), int{kImagePlaying});
        QVERIFY(Action(kCmdPlay)->isChecked());
        QVERIFY(!Action(kCmdStop)->isChecked());
        QVERIFY(!Action(kCmdOpen)->isEnabled());
        QVERIFY(!Action(kCmdShuffle)->isEnabled());
        QVERIFY(!Frame()->Menu()->TopLevel(2)->menuAction()->isEnabled());
        QVERIFY(View()->SeekBar()->isEnabled());
        QCOMPARE(View()->SeekBar()->maximum(), 4);
        QCOMPARE(View()->Lcd()->Lamps()[0], true);  // WAVE
        // The time advances on the LCD.
        QTRY_VERIFY_WITH_TIMEOUT(View()->Lcd()->Digits() == DigitsFor(0, 0, 1), 30000);

        // The LCD has just reached one second, so the pause falls inside the track with about
        // three seconds left to play.
        ClickButton(View()->Button(kCmdPause));
        QTRY_VERIFY_WITH_TIMEOUT(Action(kCmdPause)->isChecked(), 30000);
        // Pausing keeps Play checked; the paused state shows in the Pause action and in the view's
        // menu state. A second click on the same button resumes.
        QVERIFY(Action(kCmdPlay)->isChecked());
        QCOMPARE(View()->CurrentMenuState(), CVQTDSDPlayerView::MenuState::kPaused);
        ClickButton(View()->Button(kCmdPause));
        QTRY_VERIFY_WITH_TIMEOUT(!Action(kCmdPause)->isChecked(), 30000);

        // The track plays to its end; Stop then leaves everything stopped.
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() >= 1, 60000);
        ClickButton(View()->Button(kCmdStop));
        QTRY_VERIFY(Action(kCmdStop)->isChecked());
        QVERIFY(!Action(kCmdPlay)->isChecked());
        QVERIFY(Action(kCmdOpen)->isEnabled());
        QVERIFY(Frame()->Menu()->TopLevel(2)->menuAction()->isEnabled());
        QVERIFY(!View()->SeekBar()->isEnabled());
        QCOMPARE(Frame()->windowTitle(), QStringLiteral("VELMAR-AudioPlayer"));
        QCOMPARE(View()->Lcd()->Lamps(), (std::array<bool, 7>{}));
        QTRY_VERIFY(View()->Lcd()->Digits() == DigitsFor(0, 0, 0));

        std::vector<test::CaptureFile> captures;
        // Playback may leave more than one capture file. CompareWithTrack joins them in the order
        // listed here, so this has to be the order in which they were played.
        for (const fs::path& path : test::ListCaptureFiles(test::CaptureFolder())) {
            std::string why;
            auto capture = test::ReadCaptureFile(path, &why);
            QVERIFY2(capture.has_value(), why.c_str());
            QCOMPARE(capture->rate, 44100u);
            captures.push_back(std::move(*capture));
        }
        QVERIFY(!captures.empty());
        const QString diff = CompareWithTrack(captures, pcm);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A write of the capture that fails (the file size limit standing in for
    // a full disk) stops playback, and the error window names the reason.
    void aFailedCaptureWriteShowsItsReason()
    {
        // The samples take 705600 bytes, well over the limit of 200000 set below, so the capture
        // cannot finish. The track itself is written before the limit applies, as the limit holds
        // for the whole process.
        const test::Bytes pcm = RampPcm(44100 * 4);
        const QString track = WriteRampWav(files_->filePath(QStringLiteral("ramp.wav")), pcm);
        Start({track}, QStringLiteral("File capture (unpaced)"));
        QSignalSpy shown(app_.get(), &CVQTDSDPlayerApp::errorShown);
        QSignalSpy stopped(app_->Bridge(), &CEngineBridge::stopped);

        rlimit old{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // By default SIGXFSZ ends the process. When it is ignored, the write fails with EFBIG
        // instead, whose text "File too large" is expected below.
        void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old;
        // Only the soft limit is lowered; the hard limit stays, so the old value can be restored
        // without extra rights.
        limited.rlim_cur = 200000;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        ClickButton(View()->Button(kCmdPlay));
        // The result is kept instead of using a QTRY macro, which would return on a timeout and
        // leave the limit and the signal handler changed for the tests that follow.
        const bool stop = QTest::qWaitFor([&] { return stopped.count() >= 1; }, 60000);
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldHandler);
        QVERIFY(stop);
        // The error window may open after the stop report, so it gets a wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 1, 30000);
        QVERIFY(app_->ErrorDialog() != nullptr);
        const QString text = app_->ErrorDialog()->Edit()->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("Playback device failed: cannot write ")),
                 qPrintable(text));
        // The message is checked in two pieces because the part between them is not fixed by the
        // test.
        QVERIFY2(text.contains(QStringLiteral("File too large (device = File capture (unpaced))")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("stopped responding")), qPrintable(text));
        QVERIFY(!Action(kCmdPlay)->isChecked());
    }

    void screenshotOfThePlayingWindow()
    {
        QStringList tracks;
        for (const QString& name :
             {QStringLiteral("Morning Rain.wav"), QStringLiteral("夜明けの歌.wav"),
              QStringLiteral("Blue Hour.wav")})
            tracks << WriteRampWav(files_->filePath(name), RampPcm(44100 * 30));
        Start(tracks, QStringLiteral("File capture (unpaced)"));
        // Paced, so the first track is still playing when the picture is taken.
        app_->GetConfig()->Device.value = u"File capture";
        TkApplySettings(EngineSettingsOf(*app_->GetConfig()), false);
        QSignalSpy started(app_->Bridge(), &CEngineBridge::started);
        // The list sorts what it is given; play the Japanese title wherever it went.
        auto list = TkGetPlaylist();
        // Stays -1 when no entry has the path, and the check after the loop then ends the test
        // before TkPlayItem is called.
        std::int32_t japanese = -1;
        for (std::int32_t i = 0; i < (*list)->GetCount(); ++i) {
            TrackInfo info;
            (*list)->GetTrack(i, info);
            if (QString::fromStdU16String(info.path) == tracks[1])
                japanese = i;
        }
        QVERIFY(japanese >= 0);
        TkPlayItem(japanese);
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 30000);
        // Waiting for the first second makes the picture show a running time.
        QTRY_VERIFY_WITH_TIMEOUT(View()->Lcd()->Digits() == DigitsFor(0, 0, 1), 30000);
        QCOMPARE(Frame()->windowTitle(), QStringLiteral("夜明けの歌.wav - VELMAR-AudioPlayer"));
        View()->Playlist()->Refresh();
        const QImage shot = Frame()->grab().toImage();
        // The picture goes to the build folder, since files_ is deleted in cleanup.
        const QString path = QStringLiteral(VELMAR_BUILD_DIR "/main-window.png");
        QVERIFY(shot.save(path));
        qInfo("picture of the main window: %s", qPrintable(path));
        // Not blank: the face, the white list and the artwork give many colours.
        std::set<QRgb> colours;
        // Looking at every third pixel in both directions reads about a ninth of the picture,
        // which is enough to count colours.
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3)
                colours.insert(shot.pixel(x, y));
        QVERIFY2(colours.size() > 50, qPrintable(QString::number(colours.size())));
        // grab() gives device pixels while the frame's size is in logical ones: at a ratio of 2, a
        // 400 wide frame gives an 800 wide picture.
        QCOMPARE(shot.size(), Frame()->size() * shot.devicePixelRatio());
        Action(kCmdStop)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!View()->Playing(), 30000);
    }

    // A measurement, not a check: VELMAR_MEASURE_GUI_SECONDS=60 plays that long
    // with the window shown (run it under xvfb-run with the xcb platform) and
    // prints the CPU time of the GUI thread and of the whole process.
    void cpuWhilePlaying()
    {
        // Gives 0 when the variable is unset or not a number, so an ordinary run skips this test.
        const int seconds = qEnvironmentVariableIntValue("VELMAR_MEASURE_GUI_SECONDS");
        if (seconds <= 0)
            QSKIP("set VELMAR_MEASURE_GUI_SECONDS to measure");
        // The extra ten seconds cover the start and the first second on the LCD, so the track
        // outlasts the measurement: 60 seconds measured need a track of 70.
        const QString track =
            WriteRampWav(files_->filePath(QStringLiteral("long.wav")),
                         RampPcm(44100 * static_cast<std::uint32_t>(seconds + 10)));
        Start({track}, QStringLiteral("File capture"));
        QSignalSpy started(app_->Bridge(), &CEngineBridge::started);
        QElapsedTimer clock;
        clock.start();
        ClickButton(View()->Button(kCmdPlay));
        QTRY_VERIFY_WITH_TIMEOUT(started.count() == 1, 30000);
        qInfo("Play click to the start report: %lld ms", clock.elapsed());
        QTRY_VERIFY_WITH_TIMEOUT(View()->Lcd()->Digits() == DigitsFor(0, 0, 1), 30000);
        // Adds user and system time in seconds. RUSAGE_THREAD means the calling thread, which is
        // the GUI thread here because the test runs on it.
        auto cpu = [](int who) {
            rusage u{};
            ::getrusage(who, &u);
            return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
        };
        // Both counters run from the start of the thread and the process, so these readings are
        // subtracted later to leave out start-up and the making of the track.
        const double thread0 = cpu(RUSAGE_THREAD);
        const double process0 = cpu(RUSAGE_SELF);
        clock.restart();
        // The measured stretch of playback: a plain event loop, as in the program
        // (QTest::qWait would wake every few milliseconds).
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        // The time that really passed is used, as the timer may fire late. With 0.6 s of CPU over
        // 60 s the line prints 0.600 s per minute and 1.00 %. The process figure can exceed 100 %
        // when several threads are busy.
        const double wall = static_cast<double>(clock.elapsed()) / 1000.0;
        const double thread = cpu(RUSAGE_THREAD) - thread0;
        const double process = cpu(RUSAGE_SELF) - process0;
        qInfo(
            "%.1f s of playback: GUI thread %.3f s CPU (%.3f s per minute, %.2f %%); "
            "whole process %.3f s (%.2f %%)",
            wall, thread, thread * 60 / wall, 100 * thread / wall, process, 100 * process / wall);
        // Had playback ended early, the figures would include idle time.
        QVERIFY(View()->Playing());
        clock.restart();
        ClickButton(View()->Button(kCmdStop));
        QTRY_VERIFY_WITH_TIMEOUT(!View()->Playing(), 30000);
        qInfo("Stop click to the stop report: %lld ms", clock.elapsed());
        // A new spy starts from zero; the first one already holds the earlier start.
        QSignalSpy again(app_->Bridge(), &CEngineBridge::started);
        clock.restart();
        ClickButton(View()->Button(kCmdPlay));
        QTRY_VERIFY_WITH_TIMEOUT(again.count() == 1, 30000);
        qInfo("second Play click to the start report: %lld ms", clock.elapsed());
    }
};

VELMAR_APP_TEST(PlaybackWindowTest);
#include "PlaybackWindowTest.moc"
