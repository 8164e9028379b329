/*
 * Puts each setting back to its own default, in memory only: the backend stays attached and
 * nothing is written until Save is called.
 */
#include "frontend/CAppConfigData.h"

namespace velmar {

void CAppConfigData::ResetToDefaults()
{
    X.Reset();
    Y.Reset();
    Height.Reset();
    Device.Reset();
    Mp3Gapless.Reset();
    ThrGapless.Reset();
    DecodeMode.Reset();
    RamMode.Reset();
    RepeatMode.Reset();
    ShuffleMode.Reset();
    BufferMs.Reset();
    File.Reset();
    ColumnPlaying.Reset();
    ColumnTitle.Reset();
    ColumnArtist.Reset();
    ColumnDuration.Reset();
}

}  // namespace velmar
