/*
 * Turns a file path or a stored kind number into a concrete reader, handed to the caller as an
 * owned CMusicData. Adding a file goes by extension, while playback goes by kind; both share the
 * makers below. Nothing is opened here.
 */
#include "sources/MusicDataFactory.h"

#include "platform/PathParts.h"
#include "sources/CMusicDataCDDA.h"
#include "sources/CMusicDataCue.h"
#include "sources/CMusicDataMP3.h"
#include "sources/CMusicDataPlugin.h"
#include "sources/CMusicDataWave.h"

namespace velmar {
namespace {

// One maker per kind: a new reader changes only its maker, never the callers.
std::unique_ptr<CMusicData> MakeCue(const std::shared_ptr<CPluginCtrl>& plugins)
{
    return std::make_unique<CMusicDataCue>(plugins);
}

std::unique_ptr<CMusicData> MakeMp3()
{
    return std::make_unique<CMusicDataMP3>();
}

std::unique_ptr<CMusicData> MakeCdda()
{
    return std::make_unique<CMusicDataCDDA>();
}

std::unique_ptr<CMusicData> MakePlugin(const std::shared_ptr<CPluginCtrl>& plugins,
                                       std::u16string_view path)
{
    return std::make_unique<CMusicDataPlugin>(plugins, path);
}

}  // namespace

std::unique_ptr<CMusicData> CreateSourceForFile(std::u16string_view path,
                                                const std::shared_ptr<CPluginCtrl>& plugins)
{
    const std::u16string_view extension = PathExtension(path);
    if (EqualsNoCase(extension, u"cue"))
        return MakeCue(plugins);
    if (EqualsNoCase(extension, u"wav"))
        return std::make_unique<CMusicDataWave>();
    if (EqualsNoCase(extension, u"mp3"))
        return MakeMp3();
    // Reached by any unmatched extension, so a new built-in format must be tested above this line
    // or it goes to the plug-ins.
    return MakePlugin(plugins, path);
}

SourceResult CreateSourceForKind(std::int32_t kind, const std::shared_ptr<CPluginCtrl>& plugins,
                                 std::u16string_view path, std::unique_ptr<CMusicData>* source)
{
    if (source == nullptr)
        return SourceResult::BadArgument;
    // The old source is destroyed before the kind is examined, so an unknown kind leaves the
    // pointer null. The path must not view text owned by that old source, since the plug-in case
    // still reads it afterwards.
    source->reset();
    // Cue sheets have no case here, and only the plug-in case uses path and plugins.
    switch (kind) {
        case kSourceCdda:
            *source = MakeCdda();
            return SourceResult::Ok;
        case kSourceWave:
            *source = std::make_unique<CMusicDataWave>();
            return SourceResult::Ok;
        case kSourceMp3:
            *source = MakeMp3();
            return SourceResult::Ok;
        case kSourcePlugin:
            *source = MakePlugin(plugins, path);
            return SourceResult::Ok;
        default:
            return SourceResult::BadArgument;
    }
}

}  // namespace velmar
