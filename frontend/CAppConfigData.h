#pragma once

#include "frontend/CAppConfigDataBase.h"
#include "frontend/ConfigItem.h"

namespace velmar {

// The program's settings in memory. The items are declared in the order in
// which they are transferred and written; the sections belong to the
// backend. Assignment copies the backend pointer and every current value.
// The front end's main thread only (the GUI thread in the GUI).
class CAppConfigData : public CAppConfigDataBase {
public:
    CAppConfigData() = default;
    CAppConfigData(const CAppConfigData&) = default;
    CAppConfigData& operator=(const CAppConfigData&) = default;
    ~CAppConfigData() override = default;

    void ResetToDefaults() override;

    // [Window]
    IntItem X{u"X", 0};
    IntItem Y{u"Y", 0};
    IntItem Height{u"Height", 0};  // the face's height in pixels; 0: as designed
    // [Config]
    StringItem Device{u"Device", u""};
    BoolItem Mp3Gapless{u"Mp3Gapless", false};
    IntItem ThrGapless{u"ThrGapless", -45};
    IntItem DecodeMode{u"DecodeMode", 0};  // 0 DSD over PCM, 1 DSD Native, 2 DSD to PCM
    IntItem RamMode{u"RamMode", 0};        // 0 Normal, 1 Expand to RAM
    IntItem RepeatMode{u"RepeatMode", 0};  // 0 Default, 1 Repeat (title), 2 Repeat (playlist)
    IntItem ShuffleMode{u"ShuffleMode", 0};
    IntItem BufferMs{u"BufferMs", 0};  // device buffer half in ms, 0 the driver's choice
    // [Playlist]
    StringItem File{u"File", u""};
    // [Column]
    // Artist wide enough for common names; the total stays that of the list.
    IntItem ColumnPlaying{u"Playing", 50};
    IntItem ColumnTitle{u"Title", 260};
    IntItem ColumnArtist{u"Artist", 160};
    IntItem ColumnDuration{u"Duration", 71};
};

}  // namespace velmar
