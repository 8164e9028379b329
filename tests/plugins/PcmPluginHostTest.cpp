/*
 * Checks FLAC and AIFF from the host's side. CPluginCtrl loads the delivered modules, builds the
 * open-dialog filter from them and finds a plug-in by extension; files made with the flac tool are
 * then opened as music sources. The source tests keep one order: load the plug-ins, create the
 * source, Open, GetTrackInfo, and at the end drop the source before UnloadAll.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/TextConvert.h"
#include "plugins/PcmFixtures.h"
#include "plugins/PluginTestHelpers.h"
#include "sources/CMusicDataPlugin.h"
#include "sources/CPluginCtrl.h"
#include "sources/MusicDataFactory.h"

#ifdef VELMAR_DSD_PLUGIN_DIR

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

TEST(PcmPluginHost, FlacAndAiffAreInTheOpenFilterAndClaimTheirExtensions)
{
    auto ctrl = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(ctrl->LoadPlugins(), 0);
    const FilterType builtIn[] = {{u"WAVE File", u"wav"}};
    const std::u16string filter = ctrl->OpenFileFilter(u"All Music File", builtIn);
    const std::size_t types = filter.find(u"|WAVE File|");
    ASSERT_NE(types, std::u16string::npos);
    // The text before the first built-in type is the combined entry, so the search below proves
    // that the extensions are in the pattern for all music files and not merely in entries of
    // their own.
    const std::u16string all = filter.substr(0, types);
    for (const char16_t* ext : {u"*.FLAC;", u"*.AIFF;", u"*.AIF;"})
        EXPECT_NE(all.find(ext), std::u16string::npos) << Utf16ToUtf8(ext);
    EXPECT_NE(filter.find(u"|FLAC|*.FLAC;"), std::u16string::npos) << Utf16ToUtf8(filter);
    EXPECT_NE(filter.find(u"|AIFF,AIF,AIFC|*.AIFF;*.AIF;*.AIFC;"), std::u16string::npos)
        << Utf16ToUtf8(filter);

    for (const char16_t* path : {u"/m/a.flac", u"/m/b.FLAC", u"/m/c.aif", u"/m/d.aiff"}) {
        CPlayerPluginIF* instance = ctrl->FindForPath(path);
        ASSERT_NE(instance, nullptr) << Utf16ToUtf8(path);
        std::int32_t multi = 0;
        EXPECT_EQ(instance->IsMultiInstance(&multi), kPluginOk);
        EXPECT_EQ(multi, 1);
        ctrl->ReleaseInstance(instance);
    }
    // The AIFF reader reads AIFF-C as well.
    EXPECT_NE(ctrl->FindForPath(u"/m/e.aifc"), nullptr);
    // This begins with the claimed AIF but matches nothing, as whole extensions are compared.
    EXPECT_EQ(ctrl->FindForPath(u"/m/e.aifx"), nullptr);
    ctrl->UnloadAll();
}

TEST(PcmPluginHost, SourceSeeksToThirtySecondsOfAMinuteExactly)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 44100 * 60, 71};
    const std::vector<std::uint8_t> pcm = MakePcm(spec);
    const fs::path file = EncodeFlac(dir.path(), "minute", spec, pcm);
    auto ctrl = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(ctrl->LoadPlugins(), 0);
    auto source = CreateSourceForFile(file.u16string(), ctrl);
    ASSERT_NE(source, nullptr);
    OpenParams params;
    params.path = file.u16string();
    ASSERT_EQ(source->Open(params), SourceResult::Ok);
    TrackInfo info;
    ASSERT_EQ(source->GetTrackInfo(0, &info), SourceResult::Ok);
    EXPECT_EQ(info.typeName, u"FLAC");
    // Lengths count CD frames, 75 to a second, so one minute is 4500.
    EXPECT_EQ(info.length, 60u * 75);
    EXPECT_EQ(info.format.nSamplesPerSec, 44100u);
    std::int32_t join = 0;
    EXPECT_EQ(source->GetJoinFlag(&join), SourceResult::Ok);
    EXPECT_EQ(join, 1);

    // The order jumps back and forth, so backward seeks and the last second are covered, not just
    // reading on.
    for (std::uint32_t second : {30u, 0u, 59u, 12u}) {
        SCOPED_TRACE(second);
        ASSERT_EQ(source->SetPlayRange(second * 75, 60 * 75 - 1, 0), SourceResult::Ok);
        void* buffer = nullptr;
        std::uint32_t bytes = 0;
        ASSERT_EQ(source->ReadBlock(&buffer, &bytes), SourceResult::Ok);
        ASSERT_GE(bytes, 4096u);
        // At 4 bytes a frame, second 30 starts at byte 30 x 44100 x 4 = 5292000 of the samples.
        const std::size_t at = std::size_t{second} * 44100 * 4;
        EXPECT_EQ(
            std::memcmp(buffer, pcm.data() + at, std::min<std::size_t>(bytes, pcm.size() - at)), 0);
        source->FreeBuffer(buffer);
    }
    source.reset();
    ctrl->UnloadAll();
}

// The FLAC reader refuses a title longer than the host's first offer as the
// DSD readers do, so the host asks again and shows it whole, not cut.
TEST(PcmPluginHost, LongTitleIsReadInFull)
{
    TempDir dir;
    const PcmSpec spec{16, 2, 44100, 4000, 3};
    // Each round adds three characters in 6 bytes of UTF-8, so the loop ends at 702 bytes, or 351
    // characters. The mixed widths would also show a cut inside a character.
    std::string title;
    while (title.size() < 700)
        title += "\xC3\xA9t\xE2\x82\xAC";
    const fs::path file = EncodeFlac(dir.path(), "long", spec, MakePcm(spec),
                                     "-T 'TITLE=" + title + "' -T ARTIST=Artist");
    auto ctrl = std::make_shared<CPluginCtrl>();
    ASSERT_EQ(ctrl->LoadPlugins(), 0);
    auto source = CreateSourceForFile(file.u16string(), ctrl);
    ASSERT_NE(source, nullptr);
    OpenParams params;
    params.path = file.u16string();
    ASSERT_EQ(source->Open(params), SourceResult::Ok);
    TrackInfo info;
    ASSERT_EQ(source->GetTrackInfo(0, &info), SourceResult::Ok);
    EXPECT_EQ(Utf16ToUtf8(info.title), title);
    EXPECT_EQ(info.artist, u"Artist");
    source.reset();
    ctrl->UnloadAll();
}

}  // namespace
}  // namespace velmar::test

#endif
