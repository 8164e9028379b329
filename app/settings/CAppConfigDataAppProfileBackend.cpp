/*
 * Carries the settings between their items in memory and the profile, with the same code for both
 * directions. MoveItems pairs each item with its section and calls the Move overload for the
 * item's type, where the write flag picks the direction. After a read, two of the values are
 * checked for range. The profile must already point at a file: without one, reads give the
 * defaults and writes are dropped.
 */
#include "app/settings/CAppConfigDataAppProfileBackend.h"

#include "app/settings/CAppConfigData.h"
#include "app/settings/CAppProfile.h"

namespace velmar {
namespace {

void Move(CAppProfile& profile, const char16_t* section, IntItem& item, bool write)
{
    if (write)
        profile.WriteProfileInt(section, item.key, item.value);
    else
        item.value = profile.GetProfileInt(section, item.key, item.defaultValue);
}

// The default is passed as text too, so a missing key goes through the same comparison as a stored
// one.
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

}  // namespace

void CAppConfigDataAppProfileBackend::MoveItems(CAppConfigDataBase& base, CAppProfile& profile,
                                                bool write)
{
    // Throws std::bad_cast for another kind of configuration; the INI backend's Transfer catches
    // it before anything is moved.
    auto& c = dynamic_cast<CAppConfigData&>(base);
    Move(profile, u"Window", c.X, write);
    Move(profile, u"Window", c.Y, write);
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
    // A DecodeMode of 3 or a BufferMs of -5 in the file becomes 0 in memory.
    if (!write) {
        // A transport the engine does not know reads as the default.
        if (c.DecodeMode.value < 0 || c.DecodeMode.value > 2)
            c.DecodeMode.Reset();
        // The engine keeps a length it is given within what devices take.
        if (c.BufferMs.value < 0)
            c.BufferMs.Reset();
    }
}

}  // namespace velmar
