#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sources/CMusicData.h"
#include "sources/CueTrackEnds.h"

namespace velmar {

class CPluginCtrl;

// Whether a FILE line's type token fits the file: WAVE for any audio file,
// MP3, AIFF and FLAC for their own formats; data tracks (BINARY, MOTOROLA)
// and anything else are refused.
bool CueFileTypeFits(std::u16string_view type, std::u16string_view extension);

// Cue sheets: a container that lists tracks of audio files (WAV, MP3, and
// every format a loaded plug-in reads). Open reads the sheet and describes
// each referenced file once through its own source; the tracks are then
// played by those sources, never by this one.
class CMusicDataCue final : public CMusicData {
public:
    explicit CMusicDataCue(std::shared_ptr<CPluginCtrl> plugins = nullptr);
    ~CMusicDataCue() override;

    const SourceTypeInfo* GetTypeInfo() override { return &typeInfo_; }
    SourceResult Open(const OpenParams& params) override;
    // A sheet given as text, as if read from a file at sheetPath (its FILE
    // lines taken from that folder): the sheet a FLAC image carries. rawText,
    // when given, is the same sheet with each byte that is not UTF-8 kept as
    // it is (see PathToUtf16): a FILE name that does not exist as decoded is
    // tried in that form.
    SourceResult OpenText(const std::u16string& sheetPath, std::u16string_view text,
                          std::u16string_view rawText = {});
    SourceResult GetTrackCount(std::int32_t* count) override;
    SourceResult GetTrackInfo(std::int32_t index, TrackInfo* info) override;
    std::u16string FailedPath() const override { return failedPath_; }

    // Sheets beyond this size are not cue sheets; they are refused unread.
    static constexpr std::uint64_t kMaxSheetBytes = 16u << 20;

private:
    struct Parse;

    void Reset();
    SourceResult ParseSheet(std::u16string_view text, std::u16string_view rawText);
    SourceResult ParseLine(Parse& parse, const std::vector<std::u16string>& tokens);
    SourceResult OpenFile(Parse& parse, const std::u16string& token);
    void StartTrack(Parse& parse, std::int32_t number);

    std::shared_ptr<CPluginCtrl> plugins_;
    std::u16string typeName_;
    SourceTypeInfo typeInfo_;
    std::u16string folder_;      // the sheet's folder, with its final '/'
    std::u16string failedPath_;  // the audio file the last Open could not read
    std::int32_t trackCount_ = 0;
    std::array<TrackInfo, kCueMaxTracks> tracks_;
    std::array<bool, kCueMaxTracks> defined_{};
};

}  // namespace velmar
