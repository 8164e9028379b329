/*
 * Carries the settings between memory and the profile, one call per item. One list serves both
 * directions, so reading and writing cannot disagree on a section or key. The item's type selects
 * the Move overload and the write flag the direction. Values that were read are then checked,
 * while values to be written go out as they are. The profile must already point at a file: without
 * one, reads give the defaults and writes are dropped.
 */
#include "frontend/CAppConfigDataAppProfileBackend.h"

#include "frontend/CAppConfigData.h"
#include "frontend/CAppProfile.h"

namespace velmar {
namespace {

void Move(CAppProfile& profile, const char16_t* section, IntItem& item, bool write)
{
    if (write)
        profile.WriteProfileInt(section, item.key, item.value);
    else
        item.value = profile.GetProfileInt(section, item.key, item.defaultValue);
}

void Move(CAppProfile& profile, const char16_t* section, BoolItem& item, bool write)
{
    if (write) {
        profile.WriteProfileString(section, item.key, item.value ? u"true" : u"false");
    } else {
        // Only the exact text "true" is true.
        item.value = profile.GetProfileString(section, item.key,
                                              item.defaultValue ? u"true" : u"false") == u"true";
    }
}

void Move(CAppProfile& profile, const char16_t* section, StringItem& item, bool write)
{
    if (write)
        profile.WriteProfileString(section, item.key, item.value);
    else
        item.value = profile.GetProfileString(section, item.key, item.defaultValue);
}

// Both bounds are allowed values. A value outside them goes to the default, not to the nearest
// bound: a DecodeMode of 3 becomes 0, not 2.
void ResetUnlessWithin(IntItem& item, std::int32_t low, std::int32_t high)
{
    if (item.value < low || item.value > high)
        item.Reset();
}

}  // namespace

void CAppConfigDataAppProfileBackend::MoveItems(CAppConfigDataBase& base, CAppProfile& profile,
                                                bool write)
{
    // The cast to a reference throws std::bad_cast for any other configuration type, before a
    // single item has moved.
    auto& c = dynamic_cast<CAppConfigData&>(base);
    Move(profile, u"Window", c.X, write);
    Move(profile, u"Window", c.Y, write);
    Move(profile, u"Window", c.Height, write);
    Move(profile, u"Config", c.Device, write);
    Move(profile, u"Config", c.Mp3Gapless, write);
    Move(profile, u"Config", c.ThrGapless, write);
    Move(profile, u"Config", c.DecodeMode, write);
    Move(profile, u"Config", c.RamMode, write);
    Move(profile, u"Config", c.RepeatMode, write);
    Move(profile, u"Config", c.ShuffleMode, write);
    Move(profile, u"Config", c.BufferMs, write);
    Move(profile, u"Playlist", c.File, write);
    Move(profile, u"Column", c.ColumnPlaying, write);
    Move(profile, u"Column", c.ColumnTitle, write);
    Move(profile, u"Column", c.ColumnArtist, write);
    Move(profile, u"Column", c.ColumnDuration, write);
    // X, Y, Height, ThrGapless and the column widths are taken as read, so code that uses them
    // must cope with odd values.
    if (!write) {
        // A choice the program does not offer reads as the default, so both
        // front ends act alike on it.
        ResetUnlessWithin(c.DecodeMode, 0, 2);
        ResetUnlessWithin(c.RamMode, 0, 1);
        ResetUnlessWithin(c.RepeatMode, 0, 2);
        ResetUnlessWithin(c.ShuffleMode, 0, 1);
        // The engine keeps a length it is given within what devices take.
        if (c.BufferMs.value < 0)
            c.BufferMs.Reset();
    }
}

}  // namespace velmar
