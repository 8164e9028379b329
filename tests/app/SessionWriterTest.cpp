// The session's list written away from the GUI thread: the newest list wins,
// a write at the close after a flush is the last one, and a failure is told.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <mutex>

#include "AppTestRegistry.h"
#include "app/playlist/CSessionList.h"
#include "app/playlist/CSessionWriter.h"
#include "toolkit/PlaylistFile.h"

using namespace velmar;

namespace {

CSessionList::Snapshot Rows(int count, std::int32_t selected)
{
    CSessionList::Snapshot snapshot;
    snapshot.state.selectedRow = selected;
    for (int i = 0; i < count; ++i) {
        TrackInfo track;
        track.path = u"/music/t" + QString::number(i).toStdU16String() + u".wav";
        track.sourceKind = 2;
        track.length = 75;
        track.endFrame = 74;
        snapshot.tracks.push_back(std::move(track));
    }
    return snapshot;
}

int KeptRows(const CSessionList& session)
{
    QFile file(session.ListPath());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return static_cast<int>(file.readAll().count("\r\n"));
}

CSessionList::State KeptState(const CSessionList& session)
{
    QFile file(session.StatePath());
    return file.open(QIODevice::ReadOnly) ? CSessionList::ParseState(file.readAll())
                                          : CSessionList::State{};
}

}  // namespace

class SessionWriterTest : public QObject {
    Q_OBJECT
private slots:
    void TheNewestListIsKept()
    {
        QTemporaryDir dir;
        const CSessionList session(dir.filePath(QStringLiteral("data")));
        std::atomic<int> failures = 0;
        {
            CSessionWriter writer(session, [&](QString) { ++failures; });
            // Lists of many sizes in a burst: whichever were skipped, the
            // last one is on disk once the writer is flushed.
            for (int n = 1; n <= 40; ++n)
                writer.Submit(Rows(n * 50, n));
            writer.Flush();
            QCOMPARE(KeptRows(session), 2000);
            QCOMPARE(KeptState(session).selectedRow, 40);
            writer.Submit(Rows(7, 3));
        }
        // A list handed over just before the end is still written.
        QCOMPARE(KeptRows(session), 7);
        QCOMPARE(KeptState(session).selectedRow, 3);
        QCOMPARE(failures.load(), 0);
    }

    void AWriteAfterTheFlushIsTheLast()
    {
        QTemporaryDir dir;
        const CSessionList session(dir.filePath(QStringLiteral("data")));
        CSessionWriter writer(session, nullptr);
        writer.Submit(Rows(20000, 1));
        writer.Flush();
        QVERIFY(session.Write(Rows(3, 2)));
        QCOMPARE(KeptRows(session), 3);
        QCOMPARE(KeptState(session).selectedRow, 2);
    }

    void AFailedWriteIsTold()
    {
        QTemporaryDir dir;
        // The data folder's place is taken by a file.
        const QString blocked = dir.filePath(QStringLiteral("file"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const CSessionList session(blocked + QStringLiteral("/data"));
        std::mutex mutex;
        QStringList reasons;
        CSessionWriter writer(session, [&](QString reason) {
            std::lock_guard lock(mutex);
            reasons << reason;
        });
        writer.Submit(Rows(5, 0));
        writer.Flush();
        std::lock_guard lock(mutex);
        QCOMPARE(reasons.size(), 1);
        QVERIFY(!reasons.first().isEmpty());
        QVERIFY(!QFile::exists(session.ListPath()));
    }
};

VELMAR_APP_TEST(SessionWriterTest);
#include "SessionWriterTest.moc"
