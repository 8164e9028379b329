/*
 * Tests the plug-in host from its module table up to reading music. Small test modules are copied
 * under chosen names into a temporary Plugin folder and loaded by CPluginCtrl; the tests then look
 * at /proc/self/maps and at the call log and instance count the modules export. Later tests open
 * music sources over such a recording module and over the delivered readers. The index kept of a
 * plug-in folder lives at one path shared by the tests, so those that depend on it remove it
 * first.
 */
#include <dlfcn.h>
#include <gmock/gmock.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/PageMemory.h"
#include "platform/TextConvert.h"
#include "plugins/DsdFixtures.h"
#include "plugins/PluginTestHelpers.h"
#include "sources/CMusicDataPlugin.h"
#include "sources/CPluginCtrl.h"
#include "sources/MusicDataFactory.h"
#include "sources/PluginIndex.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

// A Plugin folder of test modules under chosen names.
class PluginFolder {
public:
    PluginFolder() { fs::create_directories(folder()); }
    fs::path folder() const { return dir_ / "Plugin"; }
    // Copies a built test module in under another name, replacing a file already there. The tests
    // use the name to set the module's place in the load order and whether it is loaded at all.
    fs::path Install(const std::string& module, const std::string& as) const
    {
        const fs::path to = folder() / as;
        fs::copy_file(fs::path(VELMAR_TEST_PLUGIN_DIR) / (module + ".ppi"), to,
                      fs::copy_options::overwrite_existing);
        return to;
    }
    // Writes beside the Plugin folder and not into it, so track files stay out of the module scan.
    // The temporary stream closes at the end of its statement, so the content is written before
    // the path is returned.
    fs::path File(const std::string& name, const std::string& content) const
    {
        std::ofstream(dir_ / name) << content;
        return dir_ / name;
    }

private:
    TempDir dir_;
};

// The test module's own log and instance count, reached through a handle
// of the test's own, which also keeps the module loaded.
class ModuleProbe {
public:
    // RTLD_NOLOAD gives a handle only to a module that is already mapped, so a probe has to be
    // made after something else has loaded it; otherwise the handle is null.
    explicit ModuleProbe(const fs::path& path)
        : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD))
    {
    }
    ~ModuleProbe()
    {
        if (handle_)
            ::dlclose(handle_);
    }
    bool Loaded() const { return handle_ != nullptr; }
    // Taking the log also empties it, so tests call this once to drop the calls of the set-up and
    // again to see just the step they check.
    std::string TakeLog() const
    {
        auto f = reinterpret_cast<const char* (*)()>(::dlsym(handle_, "testplugin_TakeLog"));
        return f ? f() : "";
    }
    // -1 stands for a module without the export, so that it is not mistaken for one with no live
    // instances.
    int Live() const
    {
        auto f = reinterpret_cast<int (*)()>(::dlsym(handle_, "testplugin_Live"));
        return f ? f() : -1;
    }

private:
    void* handle_;
};

// Searches this process's memory map for the file's path. That tells whether a module is loaded
// without opening it, which would change its reference count.
bool Mapped(const fs::path& path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(path.string()) != std::string::npos)
            return true;
    }
    return false;
}

std::u16string NameOf(CPlayerPluginIF* instance)
{
    char16_t buf[100] = {};
    if (instance == nullptr || instance->GetPluginName(buf, 99) != kPluginOk)
        return u"<none>";
    return buf;
}

// Both modules claim the DSF extension. The names put the second later in the load, so it takes
// over the one table entry and the first is unloaded.
TEST(PluginCtrl, LaterPluginClaimingTheSameExtensionWins)
{
    PluginFolder dir;
    const fs::path first = dir.Install("test-a", "1-first.ppi");
    dir.Install("test-b", "2-second.ppi");
    auto ctrl = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(ctrl->LoadPluginsFrom(dir.folder()), 0);
    ASSERT_EQ(ctrl->Count(), 1u);
    EXPECT_EQ(ctrl->Entries()[0].name, u"Test B");
    EXPECT_EQ(ctrl->Entries()[0].version, u"9.9");
    EXPECT_FALSE(Mapped(first)) << "the replaced module is freed";

    CPlayerPluginIF* instance = ctrl->FindForPath(u"/music/song.dsf");
    EXPECT_EQ(NameOf(instance), u"Test B");
    ctrl->ReleaseInstance(instance);

    // Loading again replaces each entry with a fresh load of the same file.
    ASSERT_EQ(ctrl->LoadPluginsFrom(dir.folder()), 0);
    EXPECT_EQ(ctrl->Count(), 1u);
    EXPECT_EQ(ctrl->Entries()[0].name, u"Test B");
}

// LoadPluginsFromOnFirstUse only notes the folder. For each kind of call the modules must be
// unmapped before it and mapped after it, with a new controller each time so that no call profits
// from the one before.
TEST(PluginCtrl, AFirstUseLoadMapsNoModuleUntilACallNeedsTheTable)
{
    PluginFolder dir;
    const fs::path kept = dir.Install("test-kept", "kept.ppi");
    const fs::path multi = dir.Install("test-multi", "multi.ppi");
    // Each call that reads the table completes the noted load.
    struct Need {
        const char* call;
        std::function<void(CPluginCtrl&)> use;
    };
    const Need needs[] = {
        {"ClaimsExtension", [](CPluginCtrl& c) { EXPECT_TRUE(c.ClaimsExtension(u"qqq")); }},
        {"FindForPath",
         [](CPluginCtrl& c) {
             CPlayerPluginIF* instance = c.FindForPath(u"/music/a.kpt");
             EXPECT_EQ(NameOf(instance), u"Kept");
             c.ReleaseInstance(instance);
         }},
        {"Count", [](CPluginCtrl& c) { EXPECT_EQ(c.Count(), 2u); }},
        {"Entries", [](CPluginCtrl& c) { EXPECT_EQ(c.Entries().size(), 2u); }},
        {"InstanceForIndex",
         [](CPluginCtrl& c) {
             CPlayerPluginIF* instance = c.InstanceForIndex(1);
             EXPECT_NE(instance, nullptr);
             c.ReleaseInstance(instance);
         }},
    };
    for (const Need& need : needs) {
        // Without an index of the folder kept from an earlier run.
        fs::remove(PluginIndexPath());
        auto ctrl = std::make_shared<CPluginCtrl>();
        ASSERT_EQ(ctrl->LoadPluginsFromOnFirstUse(dir.folder()), 0);
        EXPECT_FALSE(Mapped(kept)) << need.call;
        EXPECT_FALSE(Mapped(multi)) << need.call;
        need.use(*ctrl);
        // With no index to consult, even a lookup by extension has to load the whole folder, so
        // both modules are mapped whichever one was asked for.
        EXPECT_TRUE(Mapped(kept)) << need.call;
        EXPECT_TRUE(Mapped(multi)) << need.call;
        ctrl->UnloadAll();
        ctrl.reset();
        EXPECT_FALSE(Mapped(kept)) << need.call << ": freed with its table";
    }

    // An unload before the first use drops the noted load.
    auto dropped = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(dropped->LoadPluginsFromOnFirstUse(dir.folder()), 0);
    dropped->UnloadAll();
    // Count would complete a load that was still pending, so zero shows that the load was dropped
    // and not just put off.
    EXPECT_EQ(dropped->Count(), 0u);
    EXPECT_FALSE(Mapped(kept));
}

// Keeps the order of the table, which the tests below compare along with the names.
std::vector<std::u16string> NamesOf(const std::vector<PluginEntryInfo>& entries)
{
    std::vector<std::u16string> names;
    for (const PluginEntryInfo& e : entries)
        names.push_back(e.name);
    return names;
}

// A first-use table with the index an earlier run kept of the folder maps
// only the module a lookup by extension needs; a call that reads the whole
// table loads the rest, and the table is the one a whole load gives.
TEST(PluginCtrl, AKeptIndexMapsOnlyTheModuleALookupNeeds)
{
    PluginFolder dir;
    const fs::path a = dir.Install("test-a", "1-first.ppi");   // DSF
    const fs::path b = dir.Install("test-b", "2-second.ppi");  // dsf: takes the first's place
    const fs::path kept = dir.Install("test-kept", "kept.ppi");
    const fs::path multi = dir.Install("test-multi", "multi.ppi");
    dir.Install("test-refuse", "refuse.ppi");
    // Five modules give three entries: Test B takes the place of Test A, and test-refuse makes no
    // plug-in.
    const std::vector<std::u16string> whole = {u"Test B", u"Kept", u"Multi"};
    fs::remove(PluginIndexPath());
    {
        // The first controller finds no index, loads the whole folder and leaves an index behind
        // for the next one.
        auto learning = std::make_shared<CPluginCtrl>();
        ASSERT_EQ(learning->LoadPluginsFromOnFirstUse(dir.folder()), 0);
        EXPECT_EQ(NamesOf(learning->Entries()), whole);
    }
    ASSERT_TRUE(fs::exists(PluginIndexPath()));

    auto ctrl = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(ctrl->LoadPluginsFromOnFirstUse(dir.folder()), 0);
    EXPECT_TRUE(ctrl->ClaimsExtension(u"qqq"));
    EXPECT_FALSE(ctrl->ClaimsExtension(u"ref")) << "a module that made no plug-in";
    EXPECT_FALSE(ctrl->ClaimsExtension(u"wav"));
    EXPECT_EQ(ctrl->FindForPath(u"/music/a.wav"), nullptr);
    for (const fs::path& p : {a, b, kept, multi})
        EXPECT_FALSE(Mapped(p)) << p << ": answered from the index";

    // Both test-a and test-b claim this extension. The index already says which of them wins, so
    // the loser is not even mapped.
    CPlayerPluginIF* dsf = ctrl->FindForPath(u"/music/a.DSF");
    EXPECT_EQ(NameOf(dsf), u"Test B");
    EXPECT_TRUE(Mapped(b));
    for (const fs::path& p : {a, kept, multi})
        EXPECT_FALSE(Mapped(p)) << p;
    CPlayerPluginIF* again = ctrl->FindForPath(u"/music/b.dsf");
    EXPECT_EQ(NameOf(again), u"Test B");

    // Entries needs the whole table, so the rest is loaded now, while the results of two lookups
    // are still held. The order has to be that of a load in one go.
    EXPECT_EQ(NamesOf(ctrl->Entries()), whole);
    EXPECT_TRUE(Mapped(kept));
    EXPECT_TRUE(Mapped(multi));
    EXPECT_FALSE(Mapped(a)) << "the replaced module is freed";
    // Kept has a single instance that stays with the table, so this one need not be given back.
    EXPECT_EQ(NameOf(ctrl->FindForPath(u"x.kpt")), u"Kept");
    ctrl->ReleaseInstance(dsf);
    ctrl->ReleaseInstance(again);
}

// An index that no longer says what the folder holds, or says it wrongly,
// is not used: the lookup gets what the whole table gives, and the index is
// kept anew from that load.
TEST(PluginCtrl, AnIndexThatDoesNotFitTheFolderIsNotUsed)
{
    struct Case {
        const char* what;
        std::function<void(const PluginFolder&)> change;
    };
    // Makes a change that parses the kept index, alters it and writes it out again. The file stays
    // well-formed, and only what it says is wrong.
    const auto edited = [](const std::function<void(PluginIndex&)>& edit) {
        // `edit` is captured by value because the returned function runs after the parameter is
        // gone.
        return [edit](const PluginFolder&) {
            std::ifstream in(PluginIndexPath());
            std::stringstream text;
            text << in.rdbuf();
            std::optional<PluginIndex> index = ParsePluginIndex(text.str());
            ASSERT_TRUE(index);
            edit(*index);
            std::ofstream(PluginIndexPath(), std::ios::trunc) << FormatPluginIndex(*index);
        };
    };
    const Case cases[] = {
        {"a module replaced",
         [](const PluginFolder& d) {
             // The new file has the same name, size and content as the old one, so those alone
             // would not reveal the change.
             fs::remove(d.folder() / "kept.ppi");
             d.Install("test-kept", "kept.ppi");
         }},
        {"a module added", [](const PluginFolder& d) { d.Install("test-a", "0-new.ppi"); }},
        {"a module gone", [](const PluginFolder& d) { fs::remove(d.folder() / "multi.ppi"); }},
        {"not an index",
         [](const PluginFolder&) {
             // Opening the stream empties the old index, so this one line is all that is left in
             // it.
             std::ofstream(PluginIndexPath()) << "velmar plug-in index 1\n";
         }},
        {"another folder's index", edited([](PluginIndex& i) { i.folder += "-elsewhere"; })},
        {"the extensions of two modules swapped", edited([](PluginIndex& i) {
             // The folder and its files are unchanged here; the index merely sends kpt to the
             // other module.
             ASSERT_EQ(i.modules.size(), 2u);
             std::swap(i.modules[0].extensions, i.modules[1].extensions);
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PluginFolder dir;
        const fs::path kept = dir.Install("test-kept", "kept.ppi");
        const fs::path multi = dir.Install("test-multi", "multi.ppi");
        fs::remove(PluginIndexPath());
        {
            // Leaves a fitting index behind, so that the change made next is the one thing that
            // puts it out of step.
            auto learning = std::make_shared<CPluginCtrl>();
            learning->LoadPluginsFromOnFirstUse(dir.folder());
            ASSERT_EQ(learning->Count(), 2u);
        }
        c.change(dir);
        auto ctrl = std::make_shared<CPluginCtrl>();
        ASSERT_EQ(ctrl->LoadPluginsFromOnFirstUse(dir.folder()), 0);
        CPlayerPluginIF* instance = ctrl->FindForPath(u"/music/a.kpt");
        EXPECT_EQ(NameOf(instance), u"Kept");
        // One case has removed multi.ppi. In the others the lookup for kpt does not need this
        // module, so finding it mapped shows that the index was set aside.
        if (fs::exists(multi)) {
            EXPECT_TRUE(Mapped(multi)) << "the whole table was loaded";
        }
        ctrl->ReleaseInstance(instance);
        ctrl.reset();

        // The index now says what the folder holds.
        std::ifstream in(PluginIndexPath());
        std::stringstream text;
        text << in.rdbuf();
        const std::optional<PluginIndex> index = ParsePluginIndex(text.str());
        ASSERT_TRUE(index);
        const std::optional<std::vector<PluginIndexModule>> now = ScanPluginFolder(dir.folder());
        ASSERT_TRUE(now);
        EXPECT_TRUE(IndexMatches(*index, dir.folder(), *now));
        // The extension has to lead to the right file as well, which matters for the case with the
        // swapped extensions.
        EXPECT_EQ(IndexedModuleFor(*index, u"KPT"), std::optional<std::string>("kept.ppi"));
    }
}

TEST(PluginCtrl, OnlyLowerCasePpiFilesAreLoaded)
{
    PluginFolder dir;
    dir.Install("test-a", "UPPER.PPI");
    dir.Install("test-multi", "Mixed.Ppi");
    dir.Install("test-kept", "kept.ppi.bak");
    // A folder is passed over even though its name has the right ending.
    fs::create_directories(dir.folder() / "folder.ppi");
    auto ctrl = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(ctrl->LoadPluginsFrom(dir.folder()), 0);
    EXPECT_EQ(ctrl->Count(), 0u);

    // The same module loads as soon as its name ends in lower case, so it was the name that kept
    // it out and not its content.
    fs::rename(dir.folder() / "UPPER.PPI", dir.folder() / "upper.ppi");
    ASSERT_EQ(ctrl->LoadPluginsFrom(dir.folder()), 0);
    ASSERT_EQ(ctrl->Count(), 1u);
    EXPECT_EQ(ctrl->Entries()[0].name, u"Test A");

    // A folder that does not exist loads nothing and is no error.
    auto other = std::make_shared<CPluginCtrl>();
    EXPECT_EQ(other->LoadPluginsFrom(dir.folder() / "missing"), 0);
    EXPECT_EQ(other->Count(), 0u);
}

// A module that cannot be used is skipped and is no error for the load, which still returns 0. It
// must not stay mapped either.
TEST(PluginCtrl, ModulesThatAreNoUsablePluginsAreLeftOut)
{
    PluginFolder dir;
    const fs::path refuse = dir.Install("test-refuse", "refuse.ppi");
    const fs::path null = dir.Install("test-null", "null.ppi");
    const fs::path none = dir.Install("test-noexports", "none.ppi");
    std::ofstream(dir.folder() / "junk.ppi") << "not a shared object";
    auto ctrl = std::make_shared<CPluginCtrl>();
    {
        ASSERT_EQ(ctrl->LoadPluginsFrom(dir.folder()), 0);
    }
    EXPECT_EQ(ctrl->Count(), 0u);
    for (const fs::path& p : {refuse, null, none})
        EXPECT_FALSE(Mapped(p)) << p;
    EXPECT_EQ(ctrl->FindForPath(u"a.ref"), nullptr);
}

TEST(PluginCtrl, RefusedInstanceIsReleasedAtOnce)
{
    PluginFolder dir;
    const fs::path refuse = dir.Install("test-refuse", "refuse.ppi");
    // Keep the module loaded to read its log after the table let go of it.
    void* hold = ::dlopen(refuse.c_str(), RTLD_NOW);
    ASSERT_NE(hold, nullptr);
    // The handle held above lets the probe attach before the table has loaded anything.
    ModuleProbe probe(refuse);
    probe.TakeLog();
    auto ctrl = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(ctrl->LoadPluginsFrom(dir.folder()), 0);
    // The instance is made, refuses Init and is released. The destroy line and the count of zero
    // show that the object itself is gone, not only that release was called.
    EXPECT_EQ(probe.TakeLog(), "make\nInit\nrelease\ndestroy\n");
    EXPECT_EQ(probe.Live(), 0);
    ::dlclose(hold);
}

TEST(PluginCtrl, ExtensionsMatchTokensWithoutRegardToCase)
{
    PluginFolder dir;
    dir.Install("test-multi", "multi.ppi");
    dir.Install("test-a", "a.ppi");
    auto ctrl = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(ctrl->LoadPluginsFrom(dir.folder()), 0);
    ASSERT_EQ(ctrl->Count(), 2u);
    struct Case {
        const char16_t* path;
        const char16_t* plugin;
    };
    // The extension is what follows the last dot of the file name, and it must equal a whole
    // token: xy is not xyz, the dot in dir.xyz belongs to a folder, and archive.dsf.gz counts as
    // gz.
    const Case cases[] = {
        {u"/m/track.dsf", u"Test A"},
        {u"/m/track.DSF", u"Test A"},
        {u"/m/a.xyz", u"Multi"},
        {u"/m/b.QqQ", u"Multi"},
        {u"/m/c.xy", u"<none>"},
        {u"/m/noext", u"<none>"},
        {u"/m/dir.xyz/file", u"<none>"},
        {u"/m/archive.dsf.gz", u"<none>"},
        {u"", u"<none>"},
    };
    for (const Case& c : cases) {
        CPlayerPluginIF* instance = ctrl->FindForPath(c.path);
        EXPECT_EQ(NameOf(instance), std::u16string(c.plugin)) << Utf16ToUtf8(c.path);
        // In the cases without a plug-in this passes null, which ReleaseInstance has to accept.
        ctrl->ReleaseInstance(instance);
    }
}

TEST(PluginCtrl, KeptAndPerUseInstances)
{
    PluginFolder dir;
    const fs::path kept = dir.Install("test-kept", "kept.ppi");
    const fs::path multi = dir.Install("test-multi", "multi.ppi");
    auto ctrl = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(ctrl->LoadPluginsFrom(dir.folder()), 0);
    // The probes hold their own handles, so the instance counts can still be read after UnloadAll.
    ModuleProbe keptProbe(kept);
    ModuleProbe multiProbe(multi);
    ASSERT_TRUE(keptProbe.Loaded());
    ASSERT_TRUE(multiProbe.Loaded());

    // One kept instance serves every use and is never released by a use.
    CPlayerPluginIF* k1 = ctrl->FindForPath(u"a.kpt");
    CPlayerPluginIF* k2 = ctrl->FindForPath(u"b.kpt");
    EXPECT_NE(k1, nullptr);
    EXPECT_EQ(k1, k2);
    ctrl->ReleaseInstance(k1);
    EXPECT_EQ(keptProbe.Live(), 1);

    // Per-use instances are made fresh and destroyed when given back.
    EXPECT_EQ(multiProbe.Live(), 0) << "the loading instance was released";
    CPlayerPluginIF* m1 = ctrl->FindForPath(u"a.xyz");
    CPlayerPluginIF* m2 = ctrl->FindForPath(u"b.xyz");
    EXPECT_NE(m1, m2);
    EXPECT_EQ(multiProbe.Live(), 2);
    ctrl->ReleaseInstance(m1);
    EXPECT_EQ(multiProbe.Live(), 1);

    // Unloading releases the kept instance; one still out keeps its module.
    ctrl->UnloadAll();
    EXPECT_EQ(ctrl->Count(), 0u);
    EXPECT_EQ(keptProbe.Live(), 0);
    // An instance handed out before the unload still answers afterwards, and giving it back late
    // still destroys it.
    EXPECT_EQ(NameOf(m2), u"Multi");
    ctrl->ReleaseInstance(m2);
    EXPECT_EQ(multiProbe.Live(), 0);
    EXPECT_EQ(ctrl->FindForPath(u"a.xyz"), nullptr);
}

TEST(PluginCtrl, OpenFileFilter)
{
    PluginFolder dir;
    dir.Install("test-a", "1.ppi");
    dir.Install("test-multi", "2.ppi");
    auto ctrl = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(ctrl->LoadPluginsFrom(dir.folder()), 0);
    const FilterType builtIn[] = {
        {u"WAVE File", u"wav"}, {u"MP3 File", u"mp3"}, {u"Cue Sheet", u"cue"}};
    // The combined entry comes first, with the built-in types ahead of the plug-ins' extensions.
    // Each entry is a label and its patterns divided by bars, each pattern ends in a semicolon,
    // and a double bar closes the whole text. A plug-in's entry is labelled with its extension
    // list.
    EXPECT_EQ(
        ctrl->OpenFileFilter(u"All Music File", builtIn),
        u"All Music File|*.wav;*.mp3;*.cue;*.DSF;*.XYZ;*.QQQ;"
        u"|WAVE File|*.wav;|MP3 File|*.mp3;|Cue Sheet|*.cue;|DSF|*.DSF;|XYZ, QQQ|*.XYZ;*.QQQ;||");
}

TEST(PluginCtrl, SplittingExtensionLists)
{
    using V = std::vector<std::u16string_view>;
    EXPECT_EQ(SplitExtensions(u"DSF, DFF"), (V{u"DSF", u"DFF"}));
    // Spaces, commas and bars all separate, and a run of them yields no empty name: b,,c gives
    // just b and c.
    EXPECT_EQ(SplitExtensions(u" a|b,,c  d "), (V{u"a", u"b", u"c", u"d"}));
    EXPECT_TRUE(SplitExtensions(u"").empty());
}

TEST(PluginCtrl, TranslationOfPluginCodes)
{
    // Pairs of a plug-in code and the source code expected for it. Several codes share one result:
    // -1, -5, 7 and -1200 all become -1101.
    const std::pair<std::int32_t, std::int32_t> table[] = {
        {0, 0},      {-1, -1101}, {-2, -1000},    {-3, -1100}, {-4, -1102},
        {-5, -1101}, {-6, -1104}, {-1000, -1001}, {7, -1101},  {-1200, -1101},
    };
    for (const auto& [plugin, source] : table)
        EXPECT_EQ(CodeOf(TranslatePluginCode(PluginResultOf(plugin))), source) << plugin;
}

#ifdef VELMAR_DSD_PLUGIN_DIR
TEST(PluginCtrl, LoadsTheDeliveredReadersBesideTheProgram)
{
    auto ctrl = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(ctrl->LoadPlugins(), 0);
    std::vector<std::u16string> names;
    for (const PluginEntryInfo& e : ctrl->Entries())
        names.push_back(e.name + u"/" + e.extensions + u"/" + e.version);
    // The order is free but the set is exact, so a reader added to or taken from the folder needs
    // a change here.
    EXPECT_THAT(names, testing::UnorderedElementsAre(
                           u"DSF Plugin/DSF/1.0.2", u"DFF Plugin/DFF/1.0.2",
                           u"FLAC Plugin/FLAC/1.0.0", u"AIFF Plugin/AIFF,AIF,AIFC/1.0.0",
                           u"M4A Plugin/M4A/1.0.0", u"Opus Plugin/OPUS/1.0.0",
                           u"Ogg Vorbis Plugin/OGG/1.0.0", u"Ogg Audio Plugin/OGA/1.0.0",
                           u"WavPack Plugin/WV/1.0.0", u"TTA Plugin/TTA/1.0.0",
                           u"CAF Plugin/CAF/1.0.0", u"Matroska Audio Plugin/MKA/1.0.0",
                           u"WebM Audio Plugin/WEBM/1.0.0", u"APE Plugin/APE/1.0.0"));
}
#endif

// ---- the plug-in source over the recording plug-in ----

class PluginSource : public testing::Test {
protected:
    void SetUp() override
    {
        module_ = dir_.Install("test-a", "a.ppi");
        ctrl_ = std::make_shared<CPluginCtrl>();
        ASSERT_EQ(ctrl_->LoadPluginsFrom(dir_.folder()), 0);
        // Made after the load, because a probe attaches only to a module that is already mapped.
        probe_ = std::make_unique<ModuleProbe>(module_);
    }

    // Opens a source on a made-up track, a text file with two numbers for the test module: the
    // total of samples and a failure code for reads, 0 for none. The log is emptied at the end, so
    // a test sees only the calls it causes itself.
    std::unique_ptr<CMusicData> OpenSource(std::int32_t total, std::int32_t readFailure = 0)
    {
        const fs::path file =
            dir_.File("track.dsf", std::to_string(total) + " " + std::to_string(readFailure));
        auto source = CreateSourceForFile(file.u16string(), ctrl_);
        EXPECT_NE(source, nullptr);
        OpenParams params;
        params.path = file.u16string();
        EXPECT_EQ(source->Open(params), SourceResult::Ok);
        probe_->TakeLog();
        return source;
    }

    // Members go in reverse order: the probe lets go of the module first, then the table is
    // dropped, and the folder with the files is last.
    PluginFolder dir_;
    fs::path module_;
    std::shared_ptr<CPluginCtrl> ctrl_;
    std::unique_ptr<ModuleProbe> probe_;
};

TEST_F(PluginSource, OpenDescribesTheTrack)
{
    const fs::path file = dir_.File("x.dsf", "264601");
    auto source = CreateSourceForFile(file.u16string(), ctrl_);
    ASSERT_NE(source, nullptr);
    const SourceTypeInfo* type = source->GetTypeInfo();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(std::u16string(type->name), u"Test A");
    EXPECT_EQ(std::u16string(type->extensions), u"DSF");
    probe_->TakeLog();
    OpenParams params;
    params.path = file.u16string();
    ASSERT_EQ(source->Open(params), SourceResult::Ok);
    // The output mode has to be set before the file is opened.
    EXPECT_EQ(probe_->TakeLog(), "SetOutputMode 1\nOpenFile\n");

    TrackInfo info;
    info.path = u"kept";
    // A plug-in source has a single track, so index 1 is already out of range.
    EXPECT_EQ(source->GetTrackInfo(1, &info), SourceResult::BadArgument);
    ASSERT_EQ(source->GetTrackInfo(0, &info), SourceResult::Ok);
    // GetTrackInfo leaves the path set by the caller as it was.
    EXPECT_EQ(info.path, u"kept");
    EXPECT_EQ(info.sourceKind, kSourcePlugin);
    EXPECT_EQ(info.typeName, u"DSF");
    EXPECT_EQ(info.title, u"Ti");
    EXPECT_EQ(info.artist, u"Art");
    // Eight bytes a sample: one 32-bit word for each of two channels.
    EXPECT_EQ(info.dataSize, 264601u * 8);
    EXPECT_EQ(info.format.nSamplesPerSec, 88200u);
    // 264601 / 88200 s = 3.0000113 s: rounded up to 226 frames.
    EXPECT_EQ(info.length, 226u);
    EXPECT_EQ(info.startFrame, 0u);
    // The end frame is inclusive, so it is one less than the length.
    EXPECT_EQ(info.endFrame, 225u);
    std::int32_t count = 0;
    EXPECT_EQ(source->GetTrackCount(&count), SourceResult::Ok);
    EXPECT_EQ(count, 1);
    std::int32_t flag = 0;
    EXPECT_EQ(source->GetDsdFlag(&flag), SourceResult::Ok);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(source->GetJoinFlag(&flag), SourceResult::Ok);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(source->SetDsdMode(5), SourceResult::BadArgument);
}

TEST_F(PluginSource, SeekStartsAtTheLastBlockWithinTheWholeSecond)
{
    auto source = OpenSource(88200 * 3);
    // 1.49 s is 111.75 frames: whole second 1, 88200 rounded down to 43 x 2048.
    ASSERT_EQ(source->SetPlayRange(0, 224, 111), SourceResult::Ok);
    EXPECT_EQ(probe_->TakeLog(), "SetRange 88064 264600\n");
    void* buffer = nullptr;
    std::uint32_t bytes = 0;
    ASSERT_EQ(source->ReadBlock(&buffer, &bytes), SourceResult::Ok);
    ASSERT_GE(bytes, 8u);
    const auto* words = static_cast<const std::uint32_t*>(buffer);
    // The test module writes each sample's own position into its words, with the top bit set for
    // the second channel, so the first words show where the read really began.
    EXPECT_EQ(words[0], 88064u);
    EXPECT_EQ(words[1], 88064u | 0x80000000u);
    source->FreeBuffer(buffer);
    probe_->TakeLog();

    // An offset beyond the end starts at the last block of the end's whole second.
    ASSERT_EQ(source->SetPlayRange(0, 224, 100000), SourceResult::Ok);
    // The offset is held to the end of the range, just under 3 s. Whole second 2 starts at sample
    // 176400, which rounds down to 86 x 2048 = 176128.
    EXPECT_EQ(probe_->TakeLog(), "SetRange 176128 264600\n");
}

TEST_F(PluginSource, ReadsEveryWordOnceAndEndsWithoutReading)
{
    // Two seconds and 1000 samples: the total is not a multiple of 2048, so the last block has to
    // end short.
    const std::int32_t total = 88200 * 2 + 1000;
    auto source = OpenSource(total);
    // Frame 999 lies far beyond the track's 151 frames, so the end must come from the total of
    // samples.
    ASSERT_EQ(source->SetPlayRange(0, 999, 0), SourceResult::Ok);
    std::uint32_t next = 0;
    int blocks = 0;
    for (;;) {
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
        const SourceResult rc = source->ReadBlock(&buffer, &bytes);
        if (rc == SourceResult::EndOfData) {
            EXPECT_EQ(buffer, nullptr);
            EXPECT_EQ(bytes, 0u);
            break;
        }
        ASSERT_EQ(rc, SourceResult::Ok);
        ASSERT_EQ(bytes % 8, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % PageSize(), 0u);
        const auto* words = static_cast<const std::uint32_t*>(buffer);
        // The words of the first channel count up by one a sample, across blocks as well, so a gap
        // or a repeated sample shows at once.
        for (std::uint32_t i = 0; i < bytes / 8; ++i)
            ASSERT_EQ(words[2 * i], next + i);
        next += bytes / 8;
        ++blocks;
        EXPECT_TRUE(source->FreeBuffer(buffer));
    }
    EXPECT_EQ(next, std::uint32_t(total));
    // With 4 KiB pages the blocks are 10240, 88064 and the remaining 79096 samples.
    EXPECT_GE(blocks, 3);
    // Past the last sample: the end, and the plug-in is not asked to read.
    probe_->TakeLog();
    void* buffer = nullptr;
    std::uint32_t bytes = 0;
    EXPECT_EQ(source->ReadBlock(&buffer, &bytes), SourceResult::EndOfData);
    EXPECT_EQ(probe_->TakeLog(), "");
}

// Blocks of about one second in whole granules; the first block of a range
// an eighth of that, so that a device can start on it while the rest is read.
TEST_F(PluginSource, BlocksAreWholeGranulesOfAboutOneSecondAfterAShortFirstOne)
{
    auto source = OpenSource(88200 * 4);
    const std::uint64_t granule = PageSize();
    // One second is 88200 x 8 = 705600 bytes. With 4 KiB pages this rounds down to 704512 bytes,
    // which is 88064 samples or 43 plug-in blocks of 2048.
    const std::uint64_t chunk = 705600 / granule * granule;
    const std::uint64_t words = chunk / 8 / 2048 * 2048;
    // An eighth of 88064 is 11008 samples, which rounds down to 5 plug-in blocks, or 10240
    // samples.
    const std::uint64_t first = words / 8 / 2048 * 2048;
    for (const std::uint32_t offset : {0u, 75u}) {
        SCOPED_TRACE(offset);
        ASSERT_EQ(source->SetPlayRange(0, 299, offset), SourceResult::Ok);
        // From the plug-in block that holds the range's first word.
        const std::uint64_t start = std::uint64_t{offset} * 88200 / 75 / 2048 * 2048;
        // Drops what SetPlayRange itself logged, so that each check below sees the calls of one
        // ReadBlock.
        probe_->TakeLog();
        std::uint64_t at = start;
        for (const std::uint64_t n : {first, words}) {
            void* buffer = nullptr;
            std::uint32_t bytes = 0;
            ASSERT_EQ(source->ReadBlock(&buffer, &bytes), SourceResult::Ok);
            EXPECT_EQ(bytes, n * 8);
            // Each block is fetched by a SetRange over exactly its samples and one ReadData. The
            // end is inclusive: from offset 0 with 4 KiB pages the first range is 0 to 10239.
            EXPECT_EQ(probe_->TakeLog(), "SetRange " + std::to_string(at) + " " +
                                             std::to_string(at + n - 1) + "\nReadData\n");
            at += n;
            source->FreeBuffer(buffer);
        }
    }
}

TEST_F(PluginSource, ReadFailureIsAnErrorNotTheEnd)
{
    auto source = OpenSource(88200 * 2, -1);
    ASSERT_EQ(source->SetPlayRange(0, 149, 0), SourceResult::Ok);
    // Both start with a value other than null and zero, so the checks below prove that the failed
    // read cleared them.
    void* buffer = reinterpret_cast<void*>(1);
    std::uint32_t bytes = 1;
    EXPECT_EQ(source->ReadBlock(&buffer, &bytes), SourceResult::BadFormat);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(bytes, 0u);
}

TEST_F(PluginSource, WithoutAPluginNothingOpens)
{
    for (const char16_t* path : {u"/m/a.xyz", u"/m/none"}) {
        auto source = CreateSourceForFile(path, ctrl_);
        // A source is made even when no plug-in claims the path; the refusal comes from Open.
        ASSERT_NE(source, nullptr);
        OpenParams params;
        params.path = path;
        EXPECT_EQ(source->Open(params), SourceResult::BadFormat);
        // The type information is there without a plug-in too, with an empty name.
        EXPECT_EQ(std::u16string(source->GetTypeInfo()->name), u"");
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
        EXPECT_EQ(source->ReadBlock(&buffer, &bytes), SourceResult::BadFormat);
    }
    // A missing file is the plug-in's "cannot open".
    auto source = CreateSourceForFile(u"/m/missing.dsf", ctrl_);
    OpenParams params;
    params.path = u"/m/missing.dsf";
    EXPECT_EQ(source->Open(params), SourceResult::CannotOpen);

    // Sources for the file dialogs, by table index.
    auto byIndex = ctrl_->MakeSourceForIndex(0);
    EXPECT_TRUE(byIndex->HasInstance());
    EXPECT_EQ(std::u16string(byIndex->GetTypeInfo()->extensions), u"DSF");
    // Only one module is installed, so index 1 is past the table. A source still comes back, but
    // without an instance.
    EXPECT_FALSE(ctrl_->MakeSourceForIndex(1)->HasInstance());
}

TEST_F(PluginSource, SourcesReleaseTheirInstances)
{
    {
        auto a = OpenSource(1000);
        auto b = OpenSource(1000);
        // Each source holds an instance of its own, and leaving the scope has to give both back.
        EXPECT_EQ(probe_->Live(), 2);
    }
    EXPECT_EQ(probe_->Live(), 0);
}

#ifdef VELMAR_DSD_PLUGIN_DIR
// The same DSD stream as DSF and as DSDIFF reads back word for word through
// the delivered modules.
TEST(PluginSourceDelivered, DsfAndDffGiveTheSameStream)
{
    TempDir dir;
    auto ctrl = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(ctrl->LoadPluginsFrom(VELMAR_DSD_PLUGIN_DIR), 0);
    // Two seconds are 705600 bytes a channel; with the 12345 more the length is no multiple of 4,
    // so the stream ends inside a 32-bit word.
    const DsdStream stream = MakeStream(2, 2822400 / 8 * 2 + 12345, 2822400);  // 2.03 s
    Id3Tag tag;
    // ID3 encoding 1 is UTF-16 with a byte order mark. FF FE means little-endian, so the bytes 42
    // 30 are U+3042. The artist uses encoding 3, which is UTF-8.
    tag.frames = {TextFrame("TIT2", 1, std::string("\xFF\xFE\x42\x30", 4)),
                  TextFrame("TPE1", 3, "K\xC3\xBCnstler")};
    DsfOptions dsf;
    dsf.id3 = BuildId3(tag);
    DffOptions dff;
    dff.id3 = BuildId3(tag);
    // The DFF file carries a second title in a chunk of its own. Both files are expected to show
    // the same title, so the ID3 tag takes precedence.
    dff.title = "chunk title";
    WriteBytes(dir / "t.dsf", BuildDsf(stream, dsf));
    WriteBytes(dir / "t.DFF", BuildDff(stream, dff));
    const std::size_t words = stream.Bytes() / 4;
    for (const char* name : {"t.dsf", "t.DFF"}) {
        SCOPED_TRACE(name);
        const std::u16string path = (dir / name).u16string();
        auto source = CreateSourceForFile(path, ctrl);
        OpenParams params;
        params.path = path;
        ASSERT_EQ(source->Open(params), SourceResult::Ok);
        TrackInfo info;
        ASSERT_EQ(source->GetTrackInfo(0, &info), SourceResult::Ok);
        // The third character is the first letter of the extension, and it is a small d only in
        // t.dsf.
        EXPECT_EQ(info.typeName, name[2] == 'd' ? u"DSF" : u"DFF");
        EXPECT_EQ(info.title, u"\u3042");
        EXPECT_EQ(info.artist, u"K\u00FCnstler");
        EXPECT_EQ(info.format.nSamplesPerSec, 88200u);
        EXPECT_EQ(info.format.wBitsPerSample, 32);
        EXPECT_EQ(info.dataSize, words * 8);
        // The length is rounded up, so a last CD frame that is only partly filled still counts.
        EXPECT_EQ(info.length, std::uint32_t(std::ceil(double(words) / 88200 * 75)));
        ASSERT_EQ(source->SetPlayRange(info.startFrame, info.endFrame, 0), SourceResult::Ok);
        std::vector<std::uint8_t> all;
        for (;;) {
            void* buffer = nullptr;
            std::uint32_t bytes = 0;
            const SourceResult rc = source->ReadBlock(&buffer, &bytes);
            if (rc == SourceResult::EndOfData)
                break;
            ASSERT_EQ(rc, SourceResult::Ok);
            const auto* p = static_cast<const std::uint8_t*>(buffer);
            all.insert(all.end(), p, p + bytes);
            source->FreeBuffer(buffer);
        }
        EXPECT_TRUE(all == ExpectedNative(stream, 0, words));
    }
}
#endif

#ifdef VELMAR_DSD_PLUGIN_DIR
// A title beyond the first 512-byte offer still opens, with the whole title.
TEST(PluginSourceDelivered, LongTitleIsReadInFull)
{
    TempDir dir;
    auto ctrl = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(ctrl->LoadPluginsFrom(VELMAR_DSD_PLUGIN_DIR), 0);
    const std::string title(600, 'T');
    Id3Tag tag;
    tag.frames = {TextFrame("TIT2", 3, title), TextFrame("TPE1", 0, "Artist")};
    DsfOptions options;
    options.id3 = BuildId3(tag);
    WriteBytes(dir / "long.dsf", BuildDsf(MakeStream(2, 4096, 2822400), options));
    const std::u16string path = (dir / "long.dsf").u16string();
    auto source = CreateSourceForFile(path, ctrl);
    OpenParams params;
    params.path = path;
    ASSERT_EQ(source->Open(params), SourceResult::Ok);
    TrackInfo info;
    ASSERT_EQ(source->GetTrackInfo(0, &info), SourceResult::Ok);
    EXPECT_EQ(info.title, std::u16string(600, u'T'));
    EXPECT_EQ(info.artist, u"Artist");
}
#endif

// Readers and a reload of the table side by side.
TEST(PluginCtrlConcurrency, FindAndReleaseWhileReloading)
{
    PluginFolder dir;
    dir.Install("test-a", "a.ppi");
    dir.Install("test-multi", "m.ppi");
    auto ctrl = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(ctrl->LoadPluginsFrom(dir.folder()), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::vector<std::thread> users;
    for (int t = 0; t < 2; ++t) {
        // `t` is copied because the loop goes on changing it while the thread runs. The rest is
        // shared by reference and outlives the threads, which are joined below.
        users.emplace_back([&, t] {
            while (!stop) {
                // Each thread keeps asking for a different module while the table is being
                // replaced. What it gets must stay usable until it is given back, even if a fresh
                // load has taken over the entry in the meantime.
                CPlayerPluginIF* p = ctrl->FindForPath(t == 0 ? u"x.dsf" : u"y.qqq");
                if (p != nullptr) {
                    char16_t name[100];
                    p->GetPluginName(name, 99);
                    ++found;
                }
                ctrl->ReleaseInstance(p);
            }
        });
    }
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(ctrl->LoadPluginsFrom(dir.folder()), 0);
    // The reloads may be over before the threads have done much, so the test goes on until 100
    // lookups have succeeded.
    while (found < 100)
        std::this_thread::yield();
    stop = true;
    for (auto& u : users)
        u.join();
    // Twenty reloads replace the two entries and add none.
    EXPECT_EQ(ctrl->Count(), 2u);
}

}  // namespace
}  // namespace velmar::test
