/*
 * Drives the FLAC and AIFF readers through the plug-in interface and checks the result codes at
 * its edges. One table of reader cases feeds the same steps to both, so they are held to a single
 * contract: refusal before Init, argument and sequence errors after it, and one data buffer out at
 * a time. The last test, built only when the plug-in folder is defined, loads the built modules
 * with dlopen instead and checks their exported names, their factory functions and that they leave
 * the process on dlclose.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "plugins/PcmFixtures.h"
#include "plugins/PluginTestHelpers.h"
#include "plugins/aiff/CAiffReader.h"
#include "plugins/common/CPlugin_PCM.h"
#include "plugins/flac/CFlacReader.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

// One reader under test, reached in two ways: `make` builds it from the class linked into the
// test, while `module` names the shared object the export test opens. The ending of `fileName`
// also decides how MakeFile encodes the samples.
struct ReaderCase {
    const char* module;
    CPlayerPluginIF* (*make)();
    const char16_t* name;
    const char16_t* extension;
    const char* fileName;
};

const ReaderCase kReaders[] = {
    {"flac-reader.ppi", &MakePcmPlugin<CFlacReader>, u"FLAC Plugin", u"FLAC", "x.flac"},
    {"aiff-reader.ppi", &MakePcmPlugin<CAiffReader>, u"AIFF Plugin", u"AIFF,AIF,AIFC", "x.aiff"},
};

// A small file of the reader's format.
fs::path MakeFile(const TempDir& dir, const ReaderCase& reader)
{
    // Sixteen bits in two channels make 4 bytes a frame; the byte count checked after ReadData
    // relies on this.
    const PcmSpec spec{16, 2, 44100, 3000, 5};
    const std::vector<std::uint8_t> pcm = MakePcm(spec);
    if (std::string(reader.fileName).ends_with(".flac"))
        return EncodeFlac(dir.path(), "x", spec, pcm);
    // sox converts from file to file, so the samples go through a WAV first; it picks the output
    // format by the extension.
    WriteWav(dir / "x.wav", spec, pcm);
    // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void. The path
    // is returned even when sox fails.
    EXPECT_TRUE(RunTool("sox " + Quote(dir / "x.wav") + " " + Quote(dir / reader.fileName)));
    return dir / reader.fileName;
}

TEST(PcmPluginBoundary, EveryOperationAnswersNotInitialisedBeforeAndAfterARefusedInit)
{
    for (const ReaderCase& r : kReaders) {
        SCOPED_TRACE(r.module);
        PluginPtr p(r.make());
        // The first round uses an instance that was never initialised and ends with a refused
        // Init. The second shows that the refusal left the instance just as uninitialised as
        // before.
        for (int round = 0; round < 2; ++round) {
            char16_t text[64];
            std::int32_t n = 0;
            std::uint32_t u = 0;
            std::uint8_t b[8], e = 0;
            WAVEFORMATEX f{};
            std::uint8_t* data = nullptr;
            const PluginMetadata* table = nullptr;
            EXPECT_EQ(p->GetPluginName(text, 64), kPluginNotInitialised);
            EXPECT_EQ(p->GetExtension(text, 64), kPluginNotInitialised);
            EXPECT_EQ(p->GetVersion(text, 64), kPluginNotInitialised);
            // The state counts before the arguments: on an initialised reader a missing path gives
            // kPluginCannotOpen instead.
            EXPECT_EQ(p->OpenFile(u"/nonexistent"), kPluginNotInitialised);
            EXPECT_EQ(p->OpenMemory(b, 8), kPluginNotInitialised);
            EXPECT_EQ(p->GetTotalSamples(&n), kPluginNotInitialised);
            EXPECT_EQ(p->GetDataSize(&u), kPluginNotInitialised);
            EXPECT_EQ(p->SetRange(0, 1), kPluginNotInitialised);
            EXPECT_EQ(p->GetTags(b, 8, &e, b, 8, &e), kPluginNotInitialised);
            EXPECT_EQ(p->GetFormat(&f), kPluginNotInitialised);
            EXPECT_EQ(p->ReadData(&data, &n), kPluginNotInitialised);
            EXPECT_EQ(p->ReleaseData(), kPluginNotInitialised);
            EXPECT_EQ(p->IsMultiInstance(&n), kPluginNotInitialised);
            EXPECT_EQ(p->GetBlockSamples(&n), kPluginNotInitialised);
            EXPECT_EQ(p->IsDsd(&n), kPluginNotInitialised);
            EXPECT_EQ(p->SetOutputMode(1), kPluginNotInitialised);
            EXPECT_EQ(p->GetMetadata(&table), kPluginNotInitialised);
            PluginInterfaceId wrong = kPluginInterfaceId;
            // One flipped bit in a copy of the id makes it wrong, so Init has to compare this word
            // too.
            wrong.words[3] ^= 1;
            EXPECT_EQ(p->Init(&wrong), kPluginNotInitialised);
        }
    }
}

TEST(PcmPluginBoundary, ArgumentAndSequenceErrors)
{
    TempDir dir;
    for (const ReaderCase& r : kReaders) {
        SCOPED_TRACE(r.module);
        PluginPtr p(r.make());
        ASSERT_EQ(p->Init(&kPluginInterfaceId), kPluginOk);
        char16_t text[64];
        ASSERT_EQ(p->GetPluginName(text, 64), kPluginOk);
        EXPECT_EQ(std::u16string(text), r.name);
        ASSERT_EQ(p->GetExtension(text, 64), kPluginOk);
        EXPECT_EQ(std::u16string(text), r.extension);
        // The size passed is the text's length without room for the terminating zero, for FLAC 4
        // characters where 5 are needed. The reader has to refuse it and not cut the text.
        EXPECT_EQ(
            p->GetExtension(text, static_cast<std::int32_t>(std::u16string(r.extension).size())),
            kPluginBadArgument);
        EXPECT_EQ(p->GetExtension(nullptr, 64), kPluginBadArgument);
        EXPECT_EQ(p->SetRange(0, 0), kPluginFailed) << "nothing open";
        EXPECT_EQ(p->OpenFile(nullptr), kPluginBadArgument);
        EXPECT_EQ(p->OpenFile((dir / "missing").u16string().c_str()), kPluginCannotOpen);
        EXPECT_EQ(p->OpenFile(dir.path().u16string().c_str()), kPluginCannotOpen) << "a folder";
        EXPECT_EQ(p->SetOutputMode(2), kPluginBadArgument);
        EXPECT_EQ(p->SetOutputMode(0), kPluginOk);
        std::int32_t n = 0;
        EXPECT_EQ(p->GetBlockSamples(&n), kPluginOk);
        // A block of one sample means that a range can start on any frame.
        EXPECT_EQ(n, 1);
        EXPECT_EQ(p->IsMultiInstance(&n), kPluginOk);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(p->IsMultiInstance(nullptr), kPluginBadArgument);

        ASSERT_EQ(p->OpenFile(MakeFile(dir, r).u16string().c_str()), kPluginOk);
        // Both ends of a range are inclusive, so 10 to 9 would hold nothing; it is refused, not
        // taken as an empty read.
        EXPECT_EQ(p->SetRange(10, 9), kPluginBadArgument);
        EXPECT_EQ(p->SetRange(-1, 9), kPluginBadArgument);
        std::uint8_t b[8], e = 0;
        EXPECT_EQ(p->GetTags(nullptr, 8, &e, b, 8, &e), kPluginBadArgument);
        EXPECT_EQ(p->GetTags(b, 0, &e, b, 8, &e), kPluginBadArgument);
        // Frames 0 to 99 are 100 frames of 4 bytes, hence the 400 bytes below.
        ASSERT_EQ(p->SetRange(0, 99), kPluginOk);
        std::uint8_t* data = nullptr;
        std::int32_t bytes = 0;
        ASSERT_EQ(p->ReadData(&data, &bytes), kPluginOk);
        EXPECT_EQ(bytes, 400);
        EXPECT_EQ(p->ReadData(&data, &bytes), kPluginFailed) << "the buffer is still held";
        EXPECT_EQ(p->ReleaseData(), kPluginOk);
        // Once the buffer is given back a read works again without a new SetRange; only the result
        // code is checked here.
        EXPECT_EQ(p->ReadData(&data, &bytes), kPluginOk);
        p->ReleaseData();
        // Reopening a file that is not of the format closes the old one.
        WriteFileBytes(dir / "junk", std::vector<std::uint8_t>(100, 7));
        EXPECT_EQ(p->OpenFile((dir / "junk").u16string().c_str()), kPluginFailed);
        EXPECT_EQ(p->GetTotalSamples(&n), kPluginFailed);
    }
}

#ifdef VELMAR_DSD_PLUGIN_DIR
TEST(PcmPluginBoundary, ModulesExportOnlyTheirThreeFunctionsAndUnload)
{
    for (const ReaderCase& r : kReaders) {
        SCOPED_TRACE(r.module);
        const std::string path = std::string(VELMAR_DSD_PLUGIN_DIR) + "/" + r.module;
        // -D lists the dynamic symbols and --defined-only leaves out the imports, so what remains
        // is what the module offers to others.
        FILE* nm = ::popen(("nm -D --defined-only '" + path + "'").c_str(), "r");
        ASSERT_NE(nm, nullptr);
        std::vector<std::string> exported;
        char line[512];
        while (std::fgets(line, sizeof line, nm) != nullptr) {
            std::string s(line);
            // Capital letters mark global symbols: T is code, W weak, D initialised data and B
            // zeroed data. The lower-case u is a unique global, such as a static inside an inline
            // function.
            if (s.find(" T ") != std::string::npos || s.find(" W ") != std::string::npos ||
                s.find(" D ") != std::string::npos || s.find(" B ") != std::string::npos ||
                s.find(" u ") != std::string::npos)
                exported.push_back(s.substr(s.rfind(' ') + 1));
        }
        ASSERT_EQ(::pclose(nm), 0);
        // fgets keeps the line end, so the expected names carry one. nm sorts by name, which fixes
        // their order.
        EXPECT_EQ(exported, (std::vector<std::string>{"ppi_GetDamage\n", "ppi_MakeInstance\n",
                                                      "ppi_ReleaseInstance\n"}));

        // RTLD_NOW resolves the symbols at once, so an unresolved function fails here and not at
        // its first call.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << ::dlerror();
        auto make =
            reinterpret_cast<PluginMakeInstanceFn>(::dlsym(module, kPluginMakeInstanceName));
        auto release =
            reinterpret_cast<PluginReleaseInstanceFn>(::dlsym(module, kPluginReleaseInstanceName));
        ASSERT_NE(make, nullptr);
        ASSERT_NE(release, nullptr);
        CPlayerPluginIF* a = make();
        CPlayerPluginIF* b = make();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a, b);
        EXPECT_EQ(a->Init(&kPluginInterfaceId), kPluginOk);
        char16_t text[64];
        EXPECT_EQ(a->GetExtension(text, 64), kPluginOk);
        EXPECT_EQ(std::u16string(text), r.extension);
        // The damage query answers only for an open instance.
        auto damage = reinterpret_cast<PluginGetDamageFn>(::dlsym(module, kPluginGetDamageName));
        ASSERT_NE(damage, nullptr);
        PluginDamage met;
        EXPECT_EQ(damage(a, &met), kPluginFailed);
        EXPECT_EQ(damage(a, nullptr), kPluginBadArgument);
        EXPECT_EQ(damage(nullptr, &met), kPluginBadArgument);
        // The instances go back before dlclose because their code lives in the module. A null
        // instance has to be accepted as well.
        release(a);
        release(b);
        release(nullptr);
        ASSERT_EQ(::dlclose(module), 0);
        // RTLD_NOLOAD finds only a module that is already mapped, so null proves that dlclose
        // unloaded it. On glibc a unique symbol, type u above, would keep it mapped.
        EXPECT_EQ(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
    }
}
#endif

}  // namespace
}  // namespace velmar::test
