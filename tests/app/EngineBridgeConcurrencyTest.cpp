// Reports from engine threads arrive on the GUI thread in order, values only.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <thread>

#include "AppTestRegistry.h"
#include "app/engine/CEngineBridge.h"

using namespace velmar;

// Calls the bridge from plain threads, in the place of the engine, and watches the Qt signals that
// come out on the test's thread. Most cases join their threads first, so the reports are queued
// but not delivered, and then let a QTRY macro run the event loop until the signals arrive.
// NoteStop() and NoteTerminate() are called in that gap to show which queued reports they cancel.
// The message box case must not join first, because the waiting thread needs the event loop to be
// running.
class EngineBridgeConcurrencyTest : public QObject {
    Q_OBJECT
private slots:
    // Order is promised only within a thread; reports of different threads may be mixed in any
    // way. Each value carries its thread and its sequence number so that the two can be told apart
    // afterwards.
    void reportsKeepPostingOrderPerThread()
    {
        CEngineBridge bridge;
        std::vector<int> received;
        // Passing this as context makes the lambda run on the test's thread, so the vector needs
        // no lock.
        connect(&bridge, &CEngineBridge::loadingProgress, this,
                [&](int value) { received.push_back(value); });
        constexpr int kThreads = 3;
        constexpr int kEach = 400;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&bridge, t] {
                // Thread 2 sends 2000 to 2399. The encoding needs kEach to be at most 1000, or the
                // ranges of two threads would overlap.
                for (int i = 0; i < kEach; ++i)
                    bridge.OnPlayStateChanged(kPlayStateLoading, t * 1000 + i);
            });
        }
        for (std::thread& t : threads)
            t.join();
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), std::size_t{kThreads * kEach}, 30000);
        // Holds the next sequence number expected from each thread. A value of 2005 must arrive
        // when next[2] is 5; a lost, repeated or swapped report breaks the match.
        std::vector<int> next(kThreads, 0);
        for (int value : received) {
            const int t = value / 1000;
            QCOMPARE(value % 1000, next[t]);
            ++next[t];
        }
    }

    // For the playing state the integer argument carries a pointer to a record, while for pause
    // and stop it is a plain number. The signals must carry the contents, since the test keeps no
    // pointer and frees neither record.
    void recordsHandedOverBecomeValues()
    {
        CEngineBridge bridge;
        QSignalSpy started(&bridge, &CEngineBridge::started);
        QSignalSpy title(&bridge, &CEngineBridge::trackTitle);
        QSignalSpy stopped(&bridge, &CEngineBridge::stopped);
        QSignalSpy paused(&bridge, &CEngineBridge::pauseChanged);
        std::thread player([&bridge] {
            auto* info = new PlayingInfo{200, 3, 1};
            bridge.OnPlayStateChanged(kPlayStatePlaying, reinterpret_cast<std::intptr_t>(info));
            bridge.OnTrackTitle(new std::u16string(u"t\u3042"), true);
            bridge.OnPlayStateChanged(kPlayStatePause, 0);
            bridge.OnPlayStateChanged(kPlayStateStopped, 1);
            bridge.OnPlayStateChanged(kPlayStatePlaying, 0);  // a null record is dropped
        });
        player.join();
        // Stopped is the last report that should give a signal. As order is kept within a thread,
        // the earlier ones have been delivered once it is here.
        QTRY_COMPARE(stopped.count(), 1);
        QCOMPARE(started.count(), 1);
        // The three members 200, 3 and 1 come out as three separate arguments, the last one as a
        // bool.
        QCOMPARE(started.at(0).at(0).toUInt(), 200u);
        QCOMPARE(started.at(0).at(1).toInt(), 3);
        QCOMPARE(started.at(0).at(2).toBool(), true);
        QCOMPARE(title.at(0).at(0).toString(), QStringLiteral("t\u3042"));
        QCOMPARE(paused.at(0).at(0).toBool(), false);
        QCOMPARE(stopped.at(0).at(0).toInt(), 1);
    }

    // Eleven reports are queued before the stop and one after it; only the last, 77, may come
    // through.
    void aStopDropsWhatWasQueuedBeforeIt()
    {
        CEngineBridge bridge;
        QSignalSpy progress(&bridge, &CEngineBridge::loadingProgress);
        QSignalSpy time(&bridge, &CEngineBridge::playTime);
        std::thread before([&bridge] {
            for (int i = 0; i < 10; ++i)
                bridge.OnPlayStateChanged(kPlayStateLoading, i);
            bridge.OnPlayTime(5, 50);
        });
        // The join guarantees that all of these are queued before the stop is noted, and no event
        // loop runs in between that could deliver them.
        before.join();
        bridge.NoteStop();  // nothing of the above has been delivered yet
        std::thread after([&bridge] { bridge.OnPlayStateChanged(kPlayStateLoading, 77); });
        after.join();
        QTRY_COMPARE(progress.count(), 1);
        QCOMPARE(progress.at(0).at(0).toInt(), 77);
        // One more round of events gives a stale time report the chance to show up before the
        // count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(time.count(), 0);
    }

    // 5001 calls are made while this thread is blocked in join(), so none can be delivered in
    // between. They must collapse into one signal with the last pair, 5000 and 10000.
    void timeReportsAreMerged()
    {
        CEngineBridge bridge;
        QSignalSpy time(&bridge, &CEngineBridge::playTime);
        std::thread timer([&bridge] {
            for (int i = 0; i <= 5000; ++i)
                bridge.OnPlayTime(i, 2 * i);
        });
        timer.join();
        QTRY_COMPARE(time.count(), 1);  // one pending call carried the latest value
        QCOMPARE(time.at(0).at(0).toInt(), 5000);
        QCOMPARE(time.at(0).at(1).toInt(), 10000);
        // After delivery a new report must cause a new signal. This fails if the mark for a
        // pending call is not reset.
        std::thread later([&bridge] { bridge.OnPlayTime(-1, 7); });
        later.join();
        QTRY_COMPARE(time.count(), 2);
        QCOMPARE(time.at(1).at(0).toInt(), -1);
    }

    // Covers both sides of the call: value 1 is queued before it and value 2 is sent after it, and
    // neither may be delivered.
    void nothingArrivesAfterTerminate()
    {
        CEngineBridge bridge;
        QSignalSpy progress(&bridge, &CEngineBridge::loadingProgress);
        QSignalSpy box(&bridge, &CEngineBridge::messageBoxShown);
        std::thread t([&bridge] { bridge.OnPlayStateChanged(kPlayStateLoading, 1); });
        t.join();
        bridge.NoteTerminate();
        std::thread late([&bridge] {
            bridge.OnPlayStateChanged(kPlayStateLoading, 2);
            bridge.ShowOk(u"Not enough memory");  // returns at once
        });
        // This join also checks that ShowOk() does not wait: no event loop runs here to show or
        // answer a box, so a blocking call would hang the test.
        late.join();
        QCoreApplication::processEvents();
        QCOMPARE(progress.count(), 0);
        QCOMPARE(box.count(), 0);
    }

    // ShowOk() has to hold its calling thread until the button is pressed, while this thread keeps
    // running events to show the box.
    void messageBoxFromAThreadWaitsForItsButton()
    {
        CEngineBridge bridge;
        QSignalSpy box(&bridge, &CEngineBridge::messageBoxShown);
        // Answers the box once it is open; tries again until it is.
        QTimer answer;
        // While no message box is the active modal widget the cast gives null and the tick does
        // nothing, so starting the timer before the box exists is harmless.
        connect(&answer, &QTimer::timeout, this, [] {
            if (auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                b->button(QMessageBox::Ok)->click();
        });
        answer.start(50);
        // Written by the reader thread and polled by this one, hence atomic.
        std::atomic<bool> returned{false};
        std::thread reader([&] {
            bridge.ShowOk(u"Not enough memory");
            returned = true;
        });
        // The wait comes before the join. Joining first would block the thread that has to show
        // the box, and neither side could go on.
        QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 30000);
        reader.join();
        QCOMPARE(box.count(), 1);
        QCOMPARE(box.at(0).at(0).toString(), QStringLiteral("Not enough memory"));
    }
};

VELMAR_APP_TEST(EngineBridgeConcurrencyTest);
#include "EngineBridgeConcurrencyTest.moc"
