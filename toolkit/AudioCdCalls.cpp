/*
 * Fills the playlist from an audio CD. The old list is emptied first, then the drive is opened as
 * a source, its readable tracks are inserted and the player is told to stop. CD mode turns
 * dropping off, and reordering too unless an index is marked; a drive that yields no tracks gets
 * these back before the call returns.
 */
#include "toolkit/AudioCdCalls.h"

#include "platform/CdromTransport.h"
#include "sources/CMusicDataCDDA.h"
#include "toolkit/CPlaylistCtrl.h"
#include "toolkit/CToolkitState.h"
#include "toolkit/ListOperations.h"
#include "toolkit/Toolkit.h"

namespace velmar {
namespace {

CdTransportFactory g_cdTransport;

}  // namespace

void TkSetCdTransportFactory(CdTransportFactory factory)
{
    g_cdTransport = std::move(factory);
}

std::int32_t TkOpenAudioCD(const std::u16string& drive)
{
    CToolkitState& tk = Toolkit();
    if (!tk.initialised)
        return kTkNotInitialised;
    ListEmpty();
    // Saved first, because the next statement overwrites the mode.
    tk.cdModeBefore = tk.cdMode.load();
    tk.cdMode = true;
    if (tk.markedIndex == -1)
        tk.playlistView->SetReorderEnabled(false);
    tk.playlistView->SetDropEnabled(false);
    std::unique_ptr<CMusicDataCDDA> source = g_cdTransport
                                                 ? std::make_unique<CMusicDataCDDA>(g_cdTransport())
                                                 : std::make_unique<CMusicDataCDDA>();
    CMusicDataCDDA& cd = *source;
    OpenParams params;
    params.path = drive;
    cd.Open(params);
    std::int32_t count = 0;
    // A failed count is treated like a disc without tracks, so CD mode is taken back below.
    if (cd.GetTrackCount(&count) != SourceResult::Ok)
        count = 0;
    if (count <= 0) {
        tk.cdMode = false;
        if (tk.markedIndex == -1)
            tk.playlistView->SetReorderEnabled(true);
        tk.playlistView->SetDropEnabled(true);
    }
    std::vector<TrackInfo> tracks;
    for (std::int32_t i = 0; i < count; ++i) {
        TrackInfo track;
        // A track whose details cannot be read is left out and the rest still go in, so the list
        // can end up shorter than count.
        if (cd.GetTrackInfo(i, &track) == SourceResult::Ok)
            tracks.push_back(std::move(track));
    }
    ListInsertTracks(std::move(tracks), ListTracks().GetCount());
    ListTracks().SetModified(true);
    TkPostToPlayer(cmd::Stop{cmd::StopBy::User});
    ListChanged(1);
    return kTkOk;
}

}  // namespace velmar
