#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "sources/CMusicData.h"

namespace velmar {

class CPluginCtrl;  // the plug-in table

// The source for a file being added to the playlist, chosen by its extension
// (case-insensitive): ".cue", ".wav", ".mp3", else a plug-in source bound to
// the plug-in that claims the extension (one without a plug-in fails to open).
// nullptr only when no source can be made at all.
std::unique_ptr<CMusicData> CreateSourceForFile(
    std::u16string_view path, const std::shared_ptr<CPluginCtrl>& plugins = nullptr);

// The source for playing a track of the given kind (1 CD-DA, 2 WAVE, 3 MP3,
// 4 plug-in bound by the path's extension). SourceResult::BadArgument and no source
// for any other kind.
SourceResult CreateSourceForKind(std::int32_t kind, const std::shared_ptr<CPluginCtrl>& plugins,
                                 std::u16string_view path, std::unique_ptr<CMusicData>* source);

}  // namespace velmar
