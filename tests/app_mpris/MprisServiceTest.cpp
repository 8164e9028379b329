// The MPRIS service on a private session bus of its own (never the user's),
// driven by the desktop's own clients: playerctl and dbus-send.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/mpris/CMprisService.h"

namespace velmar {
namespace {

// Acts on commands as the GUI does: runs them and reports the new state back.
class RecordingCommands : public IMprisCommands {
public:
    // Set by initTestCase for the shared object. The local one in noBusIsNotAnError keeps the null
    // pointer, and Report then does nothing.
    CMprisService* service = nullptr;
    QStringList calls;
    MprisState state;

    // Hands over the whole state, not a difference; finding out what changed is left to the
    // service. Commands that change the state note the call first, then change the field, then
    // come here.
    void Report()
    {
        if (service != nullptr)
            service->Update(state);
    }
    void Play() override
    {
        calls << QStringLiteral("Play");
        state.status = MprisStatus::Playing;
        Report();
    }
    void Pause() override
    {
        calls << QStringLiteral("Pause");
        state.status = MprisStatus::Paused;
        Report();
    }
    void PlayPause() override
    {
        calls << QStringLiteral("PlayPause");
        // Playing turns to Paused; Paused and Stopped both turn to Playing.
        state.status =
            state.status == MprisStatus::Playing ? MprisStatus::Paused : MprisStatus::Playing;
        Report();
    }
    void Stop() override
    {
        calls << QStringLiteral("Stop");
        state.status = MprisStatus::Stopped;
        Report();
    }
    void Next() override
    {
        calls << QStringLiteral("Next");
        // Moves the index alone, so title and length stay those of the old track. canGoNext is not
        // looked at here: a refused command shows by its absence from the calls.
        state.track.index += 1;
        Report();
    }
    void Previous() override { calls << QStringLiteral("Previous"); }
    // Notes the target in microseconds and neither changes nor reports the state, so a Seeked
    // signal that follows must come from the service itself.
    void SeekTo(qint64 us) override { calls << QStringLiteral("SeekTo %1").arg(us); }
    void SetShuffle(bool on) override
    {
        // The flag is written as a number, so switching on gives "Shuffle 1".
        calls << QStringLiteral("Shuffle %1").arg(on);
        state.shuffle = on;
        Report();
    }
    void SetLoop(MprisLoop loop) override
    {
        calls << QStringLiteral("Loop %1").arg(MprisLoopText(loop));
        state.loop = loop;
        Report();
    }
    void OpenFiles(const QStringList& paths) override
    {
        // Paths are joined with a bar, so two files would read "Open /a|/b" and a single one has
        // no bar.
        calls << QStringLiteral("Open %1").arg(paths.join(u'|'));
    }
    void Raise() override { calls << QStringLiteral("Raise"); }
    void Quit() override { calls << QStringLiteral("Quit"); }
};

// Listens on a connection of its own, so every signal came through the bus.
class SignalListener : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;
    QList<qlonglong> seeks;

public Q_SLOTS:
    // Both MPRIS interfaces sit on one object path and share the PropertiesChanged signal, so the
    // interface name in the first argument has to be checked. The list of invalidated names is
    // ignored.
    void OnChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface == QLatin1String("org.mpris.MediaPlayer2.Player"))
            changes << changed;
    }
    void OnSeeked(qlonglong us) { seeks << us; }
};

// The order of the members matters on destruction, which runs from the last to the first: the
// service goes before the commands it calls, and the daemon before the folder that holds its
// socket.
class MprisServiceTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    RecordingCommands commands_;
    std::unique_ptr<CMprisService> service_;
    SignalListener listener_;

    // A client program against the private bus; its standard output.
    QString Client(const QString& program, const QStringList& args)
    {
        QProcess p;
        // The rest of the environment is kept, so programs are still found on the PATH; the bus
        // address alone is replaced.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        p.setProcessEnvironment(env);
        p.start(program, args);
        // The service answers on this thread: keep its events flowing meanwhile.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 30000); }();
        // The wait above sits in a lambda because the macro leaves its function without a value on
        // failure, which one returning QString does not allow. After a time-out the test is marked
        // as failed, but control still gets here and returns what was printed.
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The player name is the last part of the bus name org.mpris.MediaPlayer2.velmar, so playerctl
    // talks to this service and no other.
    QString Ctl(const QStringList& args)
    {
        return Client(QStringLiteral("playerctl"),
                      QStringList{QStringLiteral("--player=velmar")} + args);
    }

private Q_SLOTS:
    // Qt Test runs this once before the tests. The order is fixed: the daemon must listen before
    // anything connects, and the service must be on the bus before clients ask for it.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        address_ = QStringLiteral("unix:path=%1/bus").arg(dir_.path());
        // Without --nofork the daemon would leave this process, and the kill in the last test
        // would not reach it. --print-address makes it write the line waited for below.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--address=") + address_, QStringLiteral("--print-address")});
        QVERIFY(daemon_.waitForStarted());
        // A started process need not be listening yet. The printed address shows that the socket
        // is there, so connecting cannot come too early.
        QTRY_VERIFY_WITH_TIMEOUT(daemon_.canReadLine(), 30000);
        // The connection is registered under the name "player", by which theBusGoingAwayIsSurvived
        // finds it again.
        QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("player"));
        QVERIFY(bus.isConnected());
        // The extensions are what the root interface turns into MIME types: mp3 must show up as
        // audio/mpeg and dsf as audio/x-dsf.
        service_ = std::make_unique<CMprisService>(
            commands_,
            QStringList{QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("dsf")});
        // The service needs the commands to be built, and the commands need the service to report
        // to, so this pointer can be set only now.
        commands_.service = service_.get();
        QString reason;
        QVERIFY2(service_->Start(bus, &reason), qPrintable(reason));

        QDBusConnection client = QDBusConnection::connectToBus(address_, QStringLiteral("client"));
        // The empty sender name takes the signal from any sender; object path, interface and
        // signal name do the selecting.
        QVERIFY(client.connect(QString(), QString::fromLatin1(CMprisService::kObjectPath),
                               QStringLiteral("org.freedesktop.DBus.Properties"),
                               QStringLiteral("PropertiesChanged"), &listener_,
                               SLOT(OnChanged(QString, QVariantMap, QStringList))));
        QVERIFY(client.connect(QString(), QString::fromLatin1(CMprisService::kObjectPath),
                               QStringLiteral("org.mpris.MediaPlayer2.Player"),
                               QStringLiteral("Seeked"), &listener_, SLOT(OnSeeked(qlonglong))));
    }

    // Qt Test calls this before each test function and again before each data row, so no test sees
    // the calls or the state of another.
    void init()
    {
        commands_.calls.clear();
        commands_.state = MprisState{};
        // Everything is allowed at the start; a test of refusals switches off just what it needs.
        commands_.state.canPlay = commands_.state.canPause = commands_.state.canSeek = true;
        commands_.state.canGoNext = commands_.state.canGoPrevious = true;
        // Track 0, 240 seconds long in microseconds. The blank in the file name is there to test
        // the URL: "a b.wav" becomes "a%20b.wav", while the slashes are excluded from the encoding
        // and stay.
        commands_.state.track = {
            0,
            QStringLiteral("Intro"),
            QStringLiteral("Band"),
            QStringLiteral("Album"),
            QStringLiteral("file://") + QString::fromUtf8(QUrl::toPercentEncoding(
                                            dir_.filePath(QStringLiteral("a b.wav")), "/")),
            240'000'000};
        commands_.Report();
        listener_.changes.clear();
        listener_.seeks.clear();
    }

    void noBusIsNotAnError()
    {
        RecordingCommands commands;
        // A second service with commands of its own, so the shared one stays as it is. Nothing
        // listens at the address below, which gives a connection that is not connected; Start must
        // return false and fill in a reason.
        CMprisService lonely(commands, {});
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=%1/missing").arg(dir_.path()), QStringLiteral("none"));
        QString reason;
        QVERIFY(!lonely.Start(none, &reason));
        QVERIFY(!reason.isEmpty());
        lonely.Update(MprisState{});  // and it runs on without
    }

    void theRootInterfaceTellsWhoWeAre()
    {
        const QString reply = Client(QStringLiteral("dbus-send"),
                                     {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                      QStringLiteral("--dest=org.mpris.MediaPlayer2.velmar"),
                                      QStringLiteral("/org/mpris/MediaPlayer2"),
                                      QStringLiteral("org.freedesktop.DBus.Properties.GetAll"),
                                      QStringLiteral("string:org.mpris.MediaPlayer2")});
        QVERIFY2(reply.contains(QLatin1String("VELMAR Audio Player")), qPrintable(reply));
        QVERIFY(reply.contains(QLatin1String("velmar-audioplayer")));
        QVERIFY(reply.contains(QLatin1String("audio/mpeg")));
        QVERIFY(reply.contains(QLatin1String("audio/x-dsf")));
        QVERIFY(reply.contains(QLatin1String("\"file\"")));
    }

    // Each row holds the arguments for playerctl and the one call they must lead to.
    void commandsReachThePlayer_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("call");
        QTest::newRow("play-pause")
            << QStringList{QStringLiteral("play-pause")} << QStringLiteral("PlayPause");
        QTest::newRow("play") << QStringList{QStringLiteral("play")} << QStringLiteral("Play");
        QTest::newRow("next") << QStringList{QStringLiteral("next")} << QStringLiteral("Next");
        QTest::newRow("previous") << QStringList{QStringLiteral("previous")}
                                  << QStringLiteral("Previous");
        QTest::newRow("stop") << QStringList{QStringLiteral("stop")} << QStringLiteral("Stop");
        // playerctl takes seconds and the player gets microseconds: 30 becomes 30000000.
        QTest::newRow("position 30")
            << QStringList{QStringLiteral("position"), QStringLiteral("30")}
            << QStringLiteral("SeekTo 30000000");
        QTest::newRow("shuffle on") << QStringList{QStringLiteral("shuffle"), QStringLiteral("on")}
                                    << QStringLiteral("Shuffle 1");
        QTest::newRow("loop track") << QStringList{QStringLiteral("loop"), QStringLiteral("Track")}
                                    << QStringLiteral("Loop Track");
        // The file URL must arrive as a local path, with %20 turned back into a blank.
        QTest::newRow("open a file")
            << QStringList{QStringLiteral("open"), QStringLiteral("file:///music/a%20b.flac")}
            << QStringLiteral("Open /music/a b.flac");
    }
    void commandsReachThePlayer()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, call);
        Ctl(args);
        // The whole list is compared, so a command that arrives twice fails as well. The retries
        // keep events running in case the call is handled after playerctl has ended.
        QTRY_COMPARE_WITH_TIMEOUT(commands_.calls, QStringList{call}, 30000);
    }

    // Three commands that must not reach the player: a skip and a seek that the state forbids, and
    // a URL that is not a local file.
    void refusedCommandsDoNothing()
    {
        commands_.state.canGoNext = false;
        commands_.state.canSeek = false;
        commands_.Report();
        Ctl({QStringLiteral("next")});
        Ctl({QStringLiteral("position"), QStringLiteral("10")});
        Ctl({QStringLiteral("open"), QStringLiteral("http://example.invalid/x.mp3")});
        // A round trip after them: once it is answered, they were handled.
        QCOMPARE(Ctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
        QCOMPARE(commands_.calls, QStringList{});
    }

    void seeksAreRelativeAndSignalled()
    {
        commands_.state.status = MprisStatus::Playing;
        commands_.Report();
        // Gives the service a playing position of 100 seconds, from which the relative seek below
        // is counted: 100 + 5 makes 105000000 microseconds.
        service_->SetPosition(100'000'000);
        Ctl({QStringLiteral("position"), QStringLiteral("5+")});
        QTRY_COMPARE_WITH_TIMEOUT(commands_.calls, QStringList{QStringLiteral("SeekTo 105000000")},
                                  30000);
        // The signal carries the new absolute position, not the step of 5 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(listener_.seeks, QList<qlonglong>{105'000'000}, 30000);
        // Only the beginning is compared, because the track counts as playing: a few hundredths of
        // a second more still fit.
        QVERIFY(Ctl({QStringLiteral("position")}).startsWith(QLatin1String("105.0")));
        // Past the end of the track is the next track.
        commands_.calls.clear();
        // 105 + 200 seconds is 305, beyond the 240 of the track, so the player must get Next and
        // no SeekTo.
        Ctl({QStringLiteral("position"), QStringLiteral("200+")});
        QTRY_COMPARE_WITH_TIMEOUT(commands_.calls, QStringList{QStringLiteral("Next")}, 30000);
    }

    void metadataOfTheCurrentTrack()
    {
        const QString text = Ctl({QStringLiteral("metadata"), QStringLiteral("--format"),
                                  QStringLiteral("{{title}}|{{artist}}|{{album}}|{{mpris:length}}|"
                                                 "{{xesam:url}}|{{mpris:trackid}}")});
        // The length stays in microseconds and the track id ends in the track's index, here 0. The
        // URL is built the same way as in init.
        QCOMPARE(text, QStringLiteral("Intro|Band|Album|240000000|file://%1|'/org/velmar/track/0'")
                           .arg(QString::fromUtf8(QUrl::toPercentEncoding(
                               dir_.filePath(QStringLiteral("a b.wav")), "/"))));
    }

    void stateChangesArriveInOrder()
    {
        // init leaves the status at Stopped, so each of the four values differs from the one
        // before it and must give a signal of its own.
        for (MprisStatus s : {MprisStatus::Playing, MprisStatus::Paused, MprisStatus::Playing,
                              MprisStatus::Stopped}) {
            commands_.state.status = s;
            commands_.Report();
        }
        // Index and title change in one report and must arrive as one signal: four for the status
        // and this one make five.
        commands_.state.track.index = 1;
        commands_.state.track.title = QStringLiteral("Second");
        commands_.Report();
        QTRY_COMPARE_WITH_TIMEOUT(listener_.changes.size(), 5, 30000);
        QStringList order;
        for (int i = 0; i < 4; ++i)
            order << listener_.changes[i].value(QStringLiteral("PlaybackStatus")).toString();
        QCOMPARE(order, (QStringList{QStringLiteral("Playing"), QStringLiteral("Paused"),
                                     QStringLiteral("Playing"), QStringLiteral("Stopped")}));
        QVERIFY(listener_.changes[4].contains(QStringLiteral("Metadata")));
        QCOMPARE(Ctl({QStringLiteral("metadata"), QStringLiteral("title")}),
                 QStringLiteral("Second"));
        // Nothing changed: nothing sent.
        commands_.Report();
        // A round trip over the bus gives a signal sent by mistake time to arrive before the count
        // is checked.
        Ctl({QStringLiteral("status")});
        QCOMPARE(listener_.changes.size(), 5);
    }

    // This must stay the last test. Qt Test runs the slots in the order they are declared, and
    // after the kill there is no bus for the others.
    void theBusGoingAwayIsSurvived()
    {
        daemon_.kill();
        QVERIFY(daemon_.waitForFinished());
        // The daemon's end is noticed through the event loop, so wait until the connection knows
        // of it; otherwise the calls below might still see a connected bus.
        QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection(QStringLiteral("player")).isConnected(), 30000);
        commands_.state.status = MprisStatus::Playing;
        commands_.Report();  // no bus to tell: no crash, no wait
        service_->NotifySeeked(1);
        // Destroying the service without a bus is part of the test. No test may follow, since init
        // reports through this service.
        service_.reset();
    }
};

}  // namespace
}  // namespace velmar

// The bus connections need an event loop but no window, so an application without a GUI is enough
// and no display is asked for.
QTEST_GUILESS_MAIN(velmar::MprisServiceTest)
#include "MprisServiceTest.moc"
