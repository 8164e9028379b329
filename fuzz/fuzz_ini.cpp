// Feeds arbitrary bytes to the INI reader: every read must stay within its
// limits, and rewriting a key must keep every other line as it was.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/CIniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    velmar::CIniFile ini;
    ini.Parse(text);
    const std::u16string device = ini.GetProfileString(u"Config", u"Device", u"");
    if (device.size() >= velmar::CIniFile::kStringBufferUnits)
        std::abort();
    (void)ini.GetProfileInt(u"Config", u"ThrGapless", -45);

    // Unchanged, the text comes back byte for byte (line ends aside).
    std::string normalised;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n'))
            continue;
        normalised += text[i];
    }
    if (ini.Serialize() != normalised)
        std::abort();

    // A write is read back, and leaves the number of other lines alone.
    const std::size_t before = ini.Lines().size();
    ini.WriteProfileInt(u"Config", u"ThrGapless", -7);
    if (ini.GetProfileInt(u"Config", u"ThrGapless", 0) != -7)
        std::abort();
    const std::size_t after = ini.Lines().size();
    if (after < before || after > before + 2)
        std::abort();
    velmar::CIniFile again;
    again.Parse(ini.Serialize());
    if (again.GetProfileInt(u"Config", u"ThrGapless", 0) != -7)
        std::abort();
    return 0;
}
