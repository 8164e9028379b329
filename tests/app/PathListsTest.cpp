// Paths whose names are not UTF-8 through the GUI's own conversions: the
// command line, drops, file dialog names, folders and what is shown.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "AppTestRegistry.h"
#include "AppTestSupport.h"
#include "ToolkitFixture.h"
#include "app/playlist/CExListCtrl.h"
#include "app/playlist/PathLists.h"
#include "platform/TextConvert.h"

using namespace velmar;
using namespace velmar::test;

namespace {

// The GUI's string for a name given as bytes.
QString FromBytes(const QByteArray& bytes)
{
    return QString::fromStdU16String(PathToUtf16(bytes.toStdString()));
}

// A private folder that is removed by its bytes: Qt cannot name what is
// inside when the names are not UTF-8.
class ByteDir {
public:
    ByteDir() : root_(QFile::encodeName(dir_.path())) {}
    ~ByteDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(root_.toStdString(), ec);
    }
    const QByteArray& Root() const { return root_; }
    QString FilePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QByteArray root_;
};

void WriteWavBytes(const QByteArray& path)
{
    WriteBytes(
        path.toStdString(),
        Riff(Join({Chunk("fmt ", FmtBody(1, 2, 44100, 16)), Chunk("data", Bytes(4410 * 4, 3))})));
}

// Takes away, on this thread only, the rights that let root read any
// folder, so a folder without read permission is unreadable here as well.
class ReadRightsDropped {
public:
    ReadRightsDropped()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        ok_ = ::syscall(SYS_capget, &header_, saved_) == 0;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ok_ = ok_ && ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~ReadRightsDropped()
    {
        if (ok_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    bool Ok() const { return ok_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool ok_ = false;
};

}  // namespace

class PathListsTest : public QObject {
    Q_OBJECT
private slots:
    // Bytes that are not UTF-8 are kept one for one; UTF-8 reads as text.
    void commandLineKeepsTheBytes()
    {
        QByteArray program("velmar");
        QByteArray plain("/music/a b.wav");
        QByteArray latin1("/music/caf\xe9.wav");
        QByteArray utf8("/music/caf\xc3\xa9.wav");
        QByteArray broken("/m\xff\xfe/x\xc3.wav");
        char* argv[] = {program.data(), plain.data(), latin1.data(), utf8.data(), broken.data()};
        const QStringList got = ArgumentPaths(5, argv);
        QCOMPARE(got.size(), 4);
        QCOMPARE(got[0], QStringLiteral("/music/a b.wav"));
        QCOMPARE(got[1], QString::fromStdU16String(u"/music/caf\xDCE9.wav"));
        QCOMPARE(got[2], QString::fromStdU16String(u"/music/caf\u00E9.wav"));
        QCOMPARE(got[3], QString::fromStdU16String(u"/m\xDCFF\xDCFE/x\xDCC3.wav"));
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(QByteArray::fromStdString(Utf16ToPath(got[i].toStdU16String())),
                     QByteArray(argv[i + 1]));
        QVERIFY(ArgumentPaths(1, argv).isEmpty());
    }

    void dropsAndUrlsKeepTheBytes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("latin-1 byte") << "file:///m/caf%E9.wav" << QByteArray("/m/caf\xe9.wav");
        QTest::newRow("utf-8") << "file:///m/caf%C3%A9.wav" << QByteArray("/m/caf\xc3\xa9.wav");
        QTest::newRow("space and percent")
            << "file:///m/a%20b%25c.wav" << QByteArray("/m/a b%c.wav");
        QTest::newRow("folder not utf-8")
            << "file:///%FF/%FE.flac" << QByteArray("/\xff/\xfe.flac");
    }
    void dropsAndUrlsKeepTheBytes()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, bytes);
        const QString path = DroppedPath(QUrl(url));
        QCOMPARE(path, FromBytes(bytes));
        // And back: the URL given to the desktop names the same bytes.
        QCOMPARE(DroppedPath(QUrl(FileUrl(path))), path);
    }

    void shownTextReplacesWhatIsNotText()
    {
        QCOMPARE(ShownText(FromBytes("caf\xe9.wav")), QString::fromStdU16String(u"caf\uFFFD.wav"));
        QCOMPARE(ShownText(QStringLiteral("plain")), QStringLiteral("plain"));
        const QString clef = QString::fromStdU16String(u"\U0001D11E.flac");
        QCOMPARE(ShownText(clef), clef);
    }

    // Qt shows a byte that is not text as U+FFFD; the name on the disk is
    // found again where exactly one entry looks so.
    void dialogNamesFindTheFileOnTheDisk()
    {
        ByteDir dir;
        const QByteArray root = dir.Root();
        WriteWavBytes(root + "/caf\xe9.wav");
        WriteWavBytes(root + "/plain.wav");
        WriteWavBytes(root + "/x\xe8.wav");
        WriteWavBytes(root + "/x\xe9.wav");
        QVERIFY(::mkdir((root + "/d\xff").constData(), 0755) == 0);
        WriteWavBytes(root + "/d\xff/t\xfe.wav");
        const struct {
            QByteArray onDisk;
            QByteArray expected;
        } cases[] = {
            {"/caf\xe9.wav", "/caf\xe9.wav"},
            {"/plain.wav", "/plain.wav"},
            {"/d\xff/t\xfe.wav", "/d\xff/t\xfe.wav"},
            // Two names that look alike: Qt's spelling stays, which opens nothing.
            {"/x\xe9.wav", "/x\xef\xbf\xbd.wav"},
            // A name to be made: the folder is found, the name kept.
            {"/d\xff/new.ppl", "/d\xff/new.ppl"},
        };
        for (const auto& c : cases) {
            const QString qtName = QFile::decodeName(root + c.onDisk);
            QCOMPARE(ChosenPath(qtName), FromBytes(root + c.expected));
        }
        QCOMPARE(ChosenPath(QStringLiteral("/")), QStringLiteral("/"));
        QCOMPARE(ChosenPath(QStringLiteral("relative/name")), QStringLiteral("relative/name"));
    }

    // A folder whose own name is not UTF-8 is walked, and its tracks keep
    // their bytes on the way to the list.
    void foldersWithByteNamesAreWalkedAndListed()
    {
        ByteDir dir;
        const QByteArray root = dir.Root();
        QVERIFY(::mkdir((root + "/alb\xfcm").constData(), 0755) == 0);
        WriteWavBytes(root + "/alb\xfcm/caf\xe9.wav");
        CExListCtrl list;
        list.InsertColumn(0, u" ", 60);
        list.InsertColumn(1, u"Artist", 110);
        list.InsertColumn(2, u"Title", 200);
        list.InsertColumn(3, u"Duration", 71);
        ScopedToolkit tk(&list);
        QVERIFY(tk.Ok());
        const QString folder = FromBytes(root + "/alb\xfcm");
        QVERIFY(IsFolder(folder));
        const std::vector<std::u16string> found = ExpandFolders({folder});
        QCOMPARE(found.size(), std::size_t{1});
        QCOMPARE(QString::fromStdU16String(found[0]), FromBytes(root + "/alb\xfcm/caf\xe9.wav"));
        std::int32_t added = 0;
        TkAddFileGroups(OrderKeepingRuns(found), &added);
        QCOMPARE(added, 1);
        QVERIFY2(tk.Errors().Lines().isEmpty(), qPrintable(tk.Errors().Lines().join(u'\n')));
        QCOMPARE(list.GetItemCount(), 1);
        // The row shows the name with a replacement character.
        bool shown = false;
        for (int column = 0; column < 4; ++column) {
            const QString text =
                list.model()->data(list.model()->index(0, column), Qt::DisplayRole).toString();
            shown = shown || text.contains(QString::fromStdU16String(u"caf\uFFFD"));
            QVERIFY(!text.contains(QChar(0xDCE9)));
        }
        QVERIFY(shown);
    }

    // A dropped file whose name is not UTF-8 is accepted and handed on with
    // its bytes.
    void dropOfAByteNameKeepsIt()
    {
        ByteDir dir;
        const QByteArray file = dir.Root() + "/caf\xe9.wav";
        WriteWavBytes(file);
        CExListCtrl list;
        list.InsertColumn(0, u" ", 60);
        ScopedToolkit tk(&list);
        QVERIFY(tk.Ok());
        list.resize(400, 200);
        list.show();
        list.SetDropEnabled(true);
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"),
                     "file://" + file.toPercentEncoding("/") + "\r\n");
        QDragEnterEvent enter(QPoint(50, 10), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QSignalSpy dropped(&list, &CExListCtrl::FilesDropped);
        QDropEvent drop(QPointF(50, 10), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &drop);
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.first().first().toStringList(), QStringList{FromBytes(file)});
    }

    // A folder that cannot be read is told once, with the reason, and the
    // paths after it are still added.
    void anUnreadableFolderIsToldOnce()
    {
        QTemporaryDir dir;
        const QString closed = dir.filePath(QStringLiteral("closed"));
        QVERIFY(QDir().mkpath(closed));
        WriteWav(closed + QStringLiteral("/inside.wav"));
        const QString after = WriteWav(dir.filePath(QStringLiteral("after.wav")));
        QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0) == 0);
        CExListCtrl list;
        list.InsertColumn(0, u" ", 60);
        ScopedToolkit tk(&list);
        QVERIFY(tk.Ok());
        std::vector<std::u16string> paths;
        {
            ReadRightsDropped rights;
            QVERIFY(rights.Ok());
            paths = ExpandFolders({closed, after});
        }
        ::chmod(QFile::encodeName(closed).constData(), 0755);
        std::int32_t added = 0;
        TkAddFileGroups(OrderKeepingRuns(paths), &added);
        QCOMPARE(added, 1);
        const QStringList lines = tk.Errors().Lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("Can't read folder")) &&
                     lines.first().contains(closed) &&
                     lines.first().contains(QStringLiteral("Permission denied")),
                 qPrintable(lines.first()));
    }
};

VELMAR_APP_TEST(PathListsTest);
#include "PathListsTest.moc"
