// The configuration store over a real config.ini in a private folder.
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>

#include "AppTestRegistry.h"
#include "AppTestSupport.h"
#include "app/settings/CConfigPlaylistFileSetting.h"
#include "app/settings/IAppConfigHolder.h"
#include "frontend/CAppConfigData.h"
#include "frontend/CAppConfigDataIniFileBackend.h"
#include "frontend/CAppProfile.h"
#include "frontend/ConfigStore.h"
#include "platform/AppFolders.h"

using namespace velmar;
using velmar::test::ReadFile;
using velmar::test::ScopedConfigHome;
using velmar::test::WriteFile;

namespace {

// Every call on the same home leads to the same config.ini, so a second Build acts as a restart of
// the program: what it holds must have come from the file.
std::shared_ptr<CAppConfigData> Build(const ScopedConfigHome& home)
{
    return BuildConfigStore(QFile::encodeName(home.SettingsFolder()).toStdString());
}

// Compared byte for byte, so the order of sections and keys, the number format and the lack of
// blank lines all count. Empty strings still get a line, as in Device= and File=. A new key or a
// changed default in the store needs the same change here.
const QByteArray kDefaultFile =
    "[Window]\nX=0\nY=0\nHeight=0\n"
    "[Config]\nDevice=\nMp3Gapless=false\nThrGapless=-45\nDecodeMode=0\nRamMode=0\n"
    "RepeatMode=0\nShuffleMode=0\nBufferMs=0\n"
    "[Playlist]\nFile=\n"
    "[Column]\nPlaying=50\nTitle=260\nArtist=160\nDuration=71\n";

// GetConfig hands out a reference to the pointer itself, so the pointer has to be a member that
// lives as long as the holder. A test that registers a holder from its own stack must clear the
// registration before it returns.
class Holder : public IAppConfigHolder {
public:
    explicit Holder(std::shared_ptr<CAppConfigData> c) : config(std::move(c)) {}
    std::shared_ptr<CAppConfigData>& GetConfig() override { return config; }
    std::shared_ptr<CAppConfigData> config;
};

}  // namespace

class ConfigStoreTest : public QObject {
    Q_OBJECT
private slots:
    void folderComesFromTheVersionInformation()
    {
        // The known product name maps to a folder spelled with spaces, while a name without a
        // mapping comes back unchanged.
        QCOMPARE(QString::fromStdString(ProductFolderName("VELMAR-AudioPlayer")),
                 QStringLiteral("VELMAR Audio Player"));
        QCOMPARE(QString::fromStdString(ProductFolderName("Other-Name")),
                 QStringLiteral("Other-Name"));
        // The private home has to exist before ConfigFolder is asked, because the answer is
        // compared with the folder inside it.
        ScopedConfigHome home;
        QCOMPARE(QString::fromStdString(ConfigFolder().string()), home.SettingsFolder());
    }

    void firstRunWritesEveryKeyWithItsDefault()
    {
        ScopedConfigHome home;
        auto config = Build(home);
        QVERIFY(config->Backend() != nullptr);
        // Building the store must not create the file. It appears with the first Save, so the
        // defaults checked next cannot have been read from disk.
        QVERIFY(!QFile::exists(home.IniPath()));
        QCOMPARE(config->ThrGapless.value, -45);
        QCOMPARE(config->ColumnDuration.value, 71);
        QVERIFY(config->Device.value.empty());
        config->Save();
        QCOMPARE(ReadFile(home.IniPath()), kDefaultFile);
    }

    // The stored column holds a whole line rather than a value, so the last row can leave the key
    // out altogether and show that a missing key gives false.
    void booleansAreTrueOnlyForExactTrue_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("Mp3Gapless=true") << true;
        QTest::newRow("True") << QByteArray("Mp3Gapless=True") << false;
        QTest::newRow("TRUE") << QByteArray("Mp3Gapless=TRUE") << false;
        QTest::newRow("1") << QByteArray("Mp3Gapless=1") << false;
        QTest::newRow("truex") << QByteArray("Mp3Gapless=truex") << false;
        QTest::newRow("missing") << QByteArray("Other=true") << false;
    }
    void booleansAreTrueOnlyForExactTrue()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, expected);
        ScopedConfigHome home;
        // The row's line is put under [Config], the section this key belongs to. With
        // "Mp3Gapless=True" the file is found and read, yet the value stays false because case
        // matters.
        WriteFile(home.IniPath(), "[Config]\n" + stored + "\n");
        QCOMPARE(Build(home)->Mp3Gapless.value, expected);
    }

    void valuesRoundTrip()
    {
        // The inner block destroys the first store before the second is built, so the values can
        // come back only through the file.
        ScopedConfigHome home;
        {
            auto config = Build(home);
            config->ThrGapless.value = -192;
            config->X.value = -1200;
            config->Mp3Gapless.value = true;
            // The texts are chosen to strain the format: a colon, spaces and a character outside
            // ASCII here, and an equals sign inside the path below. File=/music/list a=b.ppl must
            // be split at its first equals sign, or the path would come back cut.
            config->Device.value = u"WASAPI: Speakers \u3042";
            config->File.value = u"/music/list a=b.ppl";
            config->DecodeMode.value = 2;
            config->Save();
        }
        // The line breaks on both sides pin the whole line, so a longer key or number that merely
        // contains this text does not pass.
        QVERIFY(ReadFile(home.IniPath()).contains("\nThrGapless=-192\n"));
        QVERIFY(ReadFile(home.IniPath()).contains("\nMp3Gapless=true\n"));
        auto again = Build(home);
        QCOMPARE(again->ThrGapless.value, -192);
        QCOMPARE(again->X.value, -1200);
        QVERIFY(again->Mp3Gapless.value);
        QVERIFY(again->Device.value == u"WASAPI: Speakers \u3042");
        QVERIFY(again->File.value == u"/music/list a=b.ppl");
        QCOMPARE(again->DecodeMode.value, 2);
    }

    void decodeModeOutsideTheKnownValuesReadsAsDefault_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("0") << QByteArray("0") << 0;
        QTest::newRow("1") << QByteArray("1") << 1;
        QTest::newRow("2") << QByteArray("2") << 2;
        // The known values are 0 to 2. Both neighbours, 3 and -1, fall back to 0 instead of being
        // clamped to the nearer end, and text that is no number does the same.
        QTest::newRow("3") << QByteArray("3") << 0;
        QTest::newRow("-1") << QByteArray("-1") << 0;
        QTest::newRow("text") << QByteArray("native") << 0;
    }
    void decodeModeOutsideTheKnownValuesReadsAsDefault()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, expected);
        ScopedConfigHome home;
        // RamMode follows the bad value to show that the fallback concerns one key and that
        // reading goes on behind it.
        WriteFile(home.IniPath(), "[Config]\nDecodeMode=" + stored + "\nRamMode=1\n");
        auto config = Build(home);
        QCOMPARE(config->DecodeMode.value, expected);
        QCOMPARE(config->RamMode.value, 1);
    }

    void anExistingFolderIsUsed()
    {
        ScopedConfigHome home;
        // The folder is made in advance, so Build meets one that is already there and must keep
        // the file in it.
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        WriteFile(home.IniPath(), "[Config]\nDevice=File capture\n");
        auto config = Build(home);
        QVERIFY(config->Device.value == u"File capture");
    }

    void noBackendWhenTheFolderCannotBeMade()
    {
        ScopedConfigHome home;
        // A file where the company folder belongs.
        WriteFile(home.Path() + QStringLiteral("/VELMAR"), "not a folder");
        // The plain file blocks the creation of the folder. The store must still be usable in
        // memory, with its defaults and without a backend.
        auto config = Build(home);
        QVERIFY(config->Backend() == nullptr);
        QCOMPARE(config->ThrGapless.value, -45);
        // A value other than the default shows that Load does not reset: -3 must stay and not turn
        // back into -45.
        config->ThrGapless.value = -3;
        config->Save();
        config->Load();
        QCOMPARE(config->ThrGapless.value, -3);  // Load without a backend changes nothing
        QCOMPARE(ReadFile(home.Path() + QStringLiteral("/VELMAR")), QByteArray("not a folder"));
    }

    void noBackendInAReadOnlyFolder()
    {
        // Permission bits do not stop root, so the folder would be made and the check below would
        // fail for no fault of the store.
        if (::geteuid() == 0)
            QSKIP("root may write into read-only folders");
        ScopedConfigHome home;
        // Mode 0500 allows reading and entering but no new entries. The mode is restored before
        // the check, since a failing QVERIFY leaves the function at once and the temporary folder
        // could then not be cleaned up normally.
        QVERIFY(::chmod(QFile::encodeName(home.Path()).constData(), 0500) == 0);
        auto config = Build(home);
        ::chmod(QFile::encodeName(home.Path()).constData(), 0700);
        QVERIFY(config->Backend() == nullptr);
    }

    void unknownLinesSurviveASave()
    {
        ScopedConfigHome home;
        // This file has a comment, two known keys, a blank line and a foreign section. The
        // remaining keys and sections are absent and must be added by Save.
        const QByteArray original =
            "; written by hand\n[Config]\nDevice=Old\nBufferMs=40\n\n[Mine]\nkeep=this\n";
        WriteFile(home.IniPath(), original);
        auto config = Build(home);
        QVERIFY(config->Device.value == u"Old");
        config->Device.value = u"New";
        config->Save();
        const QByteArray saved = ReadFile(home.IniPath());
        // Device is replaced where it stands and BufferMs keeps its 40, so the start of the file
        // is the same apart from one word.
        QVERIFY(saved.startsWith("; written by hand\n[Config]\nDevice=New\nBufferMs=40\n"));
        QVERIFY(saved.contains("\n[Mine]\nkeep=this\n"));
        QVERIFY(saved.contains("\n[Column]\nPlaying=50\nTitle=260\nArtist=160\nDuration=71\n"));
    }

    void damagedFilesGiveDefaultsAndStayWhole()
    {
        ScopedConfigHome home;
        // Three kinds of damage in one file: bytes that are not UTF-8, a section that occurs twice
        // with different values, and below it a path of 10,485,760 characters.
        QByteArray damaged =
            "[Config]\nDevice=\xff\xfe\x80\nThrGapless=-10\n[Config]\nThrGapless=-20\n";
        damaged += "[Playlist]\nFile=" + QByteArray(10 << 20, 'p') + "\n";
        WriteFile(home.IniPath(), damaged);
        auto config = Build(home);
        QVERIFY(config->Device.value.empty());                   // not UTF-8: the default
        QCOMPARE(config->ThrGapless.value, -10);                 // the first section counts
        QCOMPARE(config->File.value.size(), std::size_t{4095});  // the read buffer
        QCOMPARE(ReadFile(home.IniPath()), damaged);             // reading changed nothing
    }

    void aFolderNamedConfigIniIsLeftAlone()
    {
        ScopedConfigHome home;
        // The folder inside makes config.ini a folder that is not empty. It would be lost if Save
        // cleared the way for a file by deleting what has that name.
        QVERIFY(QDir().mkpath(home.IniPath() + QStringLiteral("/inside")));
        auto config = Build(home);
        QCOMPARE(config->ColumnTitle.value, 260);
        config->Save();
        QVERIFY(QFileInfo(home.IniPath() + QStringLiteral("/inside")).isDir());
    }

    void assignmentCopiesValuesAndBackend()
    {
        ScopedConfigHome home;
        auto config = Build(home);
        CAppConfigData copy;
        QVERIFY(copy.Backend() == nullptr);
        config->RepeatMode.value = 2;
        // Assignment takes over the backend pointer along with the values. From here both objects
        // write to one file, while their values stay apart, as the ShuffleMode check shows.
        copy = *config;
        QVERIFY(copy.Backend() == config->Backend());
        QCOMPARE(copy.RepeatMode.value, 2);
        QVERIFY(std::u16string(copy.RepeatMode.key) == u"RepeatMode");
        copy.ShuffleMode.value = 1;
        QCOMPARE(config->ShuffleMode.value, 0);
        // The object that saves decides what is written: the file gets ShuffleMode=1 although the
        // other store still holds 0.
        copy.Save();  // through the shared backend
        QVERIFY(ReadFile(home.IniPath()).contains("\nShuffleMode=1\n"));
        copy.ResetToDefaults();
        QCOMPARE(copy.RepeatMode.value, 0);
    }

    void aFailedTransferEndsQuietlyAndLetsTheFileGo()
    {
        ScopedConfigHome home;
        // Not a CAppConfigData: the worker's down-cast fails inside the transfer.
        class Bare : public CAppConfigDataBase {};
        Bare bare;
        // The backend is made directly here, because a store from Build would pass itself and the
        // cast could not fail.
        CAppConfigDataIniFileBackend backend(QFile::encodeName(home.IniPath()).toStdString());
        backend.Save(bare);
        backend.Load(bare);
        // An empty name means the shared profile has let go of the file. If a failed transfer left
        // it set, later users of the profile would start from a stale state.
        QVERIFY(AppProfile().ProfileFile().empty());
        QVERIFY(!QFile::exists(home.IniPath()));
        // The profile works normally afterwards.
        auto config = Build(home);
        config->Save();
        QCOMPARE(ReadFile(home.IniPath()), kDefaultFile);
    }

    void playlistFileIsSavedAtOnce()
    {
        ScopedConfigHome home;
        Holder holder(Build(home));
        // The setting finds the store through this global pointer. It is cleared before the
        // checks, since a failing check returns early and would leave it pointing at a dead stack
        // object.
        SetAppConfigHolder(&holder);
        CConfigPlaylistFileSetting setting;
        // There is no call to Save in this test, so the line in the file proves that the setting
        // saves by itself.
        setting.SetPlaylistFile(u"/lists/a.ppl");
        SetAppConfigHolder(nullptr);
        QVERIFY(ReadFile(home.IniPath()).contains("\n[Playlist]\nFile=/lists/a.ppl\n"));
        QVERIFY(Build(home)->File.value == u"/lists/a.ppl");
    }

    void engineSettingsComeFromTheStore()
    {
        // No backend is needed, as the values are merely copied across. Each one differs from its
        // default, so a field that was forgotten shows up.
        CAppConfigData config;
        config.Device.value = u"Dev";
        config.Mp3Gapless.value = true;
        config.ThrGapless.value = -60;
        config.DecodeMode.value = 1;
        config.RamMode.value = 1;
        const TkEngineSettings s = EngineSettingsOf(config);
        QVERIFY(s.device == u"Dev");
        QVERIFY(s.mp3Gapless);
        QCOMPARE(s.thrGapless, -60);
        QCOMPARE(s.decodeMode, 1);
        QCOMPARE(s.ramMode, 1);
    }
};

// The moc include below has to follow the class: Q_OBJECT in a .cpp file puts its generated code
// there, and that code needs the full class definition.
VELMAR_APP_TEST(ConfigStoreTest);
#include "ConfigStoreTest.moc"
