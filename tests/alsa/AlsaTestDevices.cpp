#include "alsa/AlsaTestDevices.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace velmar::test {
namespace {

struct Dac {
    const char* name;
    const char* formats;
    const char* extra;
    const char* channels = "channels 2";
};

// Paced 8 times faster than real time unless told otherwise.
constexpr Dac kDacs[] = {
    {"velmar_dac", "S32_LE DSD_U32_BE", ""},
    {"velmar_dac_rt", "S32_LE DSD_U32_BE", "speed 1"},
    {"velmar_s16", "S16_LE", ""},
    {"velmar_le", "S24_3LE DSD_U32_LE", ""},
    {"velmar_unplug", "S32_LE", "fail_after 20000"},
    {"velmar_xrun", "S32_LE", "underrun_at 8192"},
    {"velmar_pcm", "S32_LE", ""},  // a DAC that knows no DSD at all
    // Real time; the recording keeps only what was played before each stop.
    {"velmar_heard", "S32_LE DSD_U32_BE", "speed 1 record_played 1"},
    // Any count from one to eight, no speaker positions told.
    {"velmar_multi", "S32_LE DSD_U32_BE", "", "channels_min 1 channels_max 8"},
    // Like an HDMI or HD-audio output: even counts only, the rear pair before
    // the centre in its frame.
    {"velmar_hda", "S32_LE DSD_U32_BE", "",
     "channel_list \"2 4 6 8\" chmap \"FL FR RL RR FC LFE SL SR\""},
};

}  // namespace

std::filesystem::path AlsaRecordFolder()
{
    // Computed once per process; the process id keeps test programs running in parallel out of
    // each other's recordings.
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmar-alsa-" + std::to_string(::getpid()));
    return folder;
}

void UseTestAlsaConfiguration()
{
    const std::filesystem::path folder = AlsaRecordFolder();
    std::filesystem::create_directories(folder);
    std::ostringstream conf;
    conf << "</usr/share/alsa/alsa.conf>\n";
    conf << "pcm_type.velmartest { lib \"" << VELMAR_TEST_DAC_MODULE << "\" }\n";
    for (const Dac& dac : kDacs) {
        conf << "pcm." << dac.name << " { type velmartest formats \"" << dac.formats
             << "\" rate_min 44100 rate_max 384000 " << dac.channels << " speed 8 " << dac.extra
             << " record \"" << (folder / (std::string(dac.name) + ".raw")).string() << "\" }\n";
    }
    conf << "pcm.velmar_file { type file slave.pcm \"null\" file \""
         << (folder / "velmar_file.raw").string() << "\" format \"raw\" }\n";
    conf << "velmar.outputs {\n";
    for (const Dac& dac : kDacs)
        conf << "  " << dac.name << " \"Test DAC\"\n";
    conf << "  velmar_file \"File over null\"\n}\n";
    const std::filesystem::path path = folder / "alsa.conf";
    std::ofstream(path) << conf.str();
    ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
}

// A recording that does not exist gives an empty vector, the same as one with no bytes.
std::vector<std::uint8_t> ReadRecording(const std::string& file)
{
    std::ifstream in(AlsaRecordFolder() / file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace velmar::test
