// A plug-in for the host's tests: synthetic stereo data whose words count
// the sample positions, a log of every call, and its texts and behaviour
// chosen at build time.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/PluginInterface.h"

#ifndef TEST_PLUGIN_NAME
#define TEST_PLUGIN_NAME u"Recording"
#endif
#ifndef TEST_PLUGIN_EXTENSIONS
#define TEST_PLUGIN_EXTENSIONS u"TST"
#endif
#ifndef TEST_PLUGIN_MULTI
#define TEST_PLUGIN_MULTI 1
#endif
#ifndef TEST_PLUGIN_REFUSE
#define TEST_PLUGIN_REFUSE 0
#endif
#ifndef TEST_PLUGIN_MAKE_NULL
#define TEST_PLUGIN_MAKE_NULL 0
#endif
// A slow disk: after the first block the next read waits until the writer
// of the FIFO named by VELMAR_TEST_GATE closes it.
#ifndef TEST_PLUGIN_GATE
#define TEST_PLUGIN_GATE 0
#endif

namespace {

// Guards callLog. Log and testplugin_TakeLog both hold it, so lines logged from different threads
// stay whole.
std::mutex logLock;
std::string callLog;
// Raised by the constructor and lowered by the destructor. It is atomic because testplugin_Live
// reads it without taking logLock.
std::atomic<int> live{0};

void Log(const std::string& line)
{
    std::lock_guard guard(logLock);
    callLog += line;
    callLog += '\n';
}

// `size` counts char16_t units and must leave room for the terminator: "TST" needs 4, and 3
// answers -2 with the buffer untouched. The test for size <= 0 comes before the cast, which would
// turn a negative size into a huge one.
std::int32_t CopyText(std::u16string_view text, char16_t* buffer, std::int32_t size)
{
    if (buffer == nullptr || size <= 0 || std::size_t(size) <= text.size())
        return -2;
    std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
    buffer[text.size()] = 0;
    return 0;
}

constexpr std::uint32_t kChannels = 2;
// 32-bit words per second and channel: 88200 * 32 = 2822400 one-bit samples, the DSD64 rate.
constexpr std::uint32_t kWordRate = 88200;

class CRecordingPlugin final : public velmar::CPlayerPluginIF {
public:
    CRecordingPlugin() { ++live; }
    ~CRecordingPlugin() override
    {
        --live;
        Log("destroy");
    }

    std::int32_t Init(const velmar::PluginInterfaceId* id) override
    {
        Log("Init");
        if (TEST_PLUGIN_REFUSE || id == nullptr ||
            !velmar::SameInterfaceId(*id, velmar::kPluginInterfaceId))
            return -5;
        return 0;
    }
    std::int32_t GetPluginName(char16_t* b, std::int32_t n) override
    {
        return CopyText(TEST_PLUGIN_NAME, b, n);
    }
    std::int32_t GetExtension(char16_t* b, std::int32_t n) override
    {
        return CopyText(TEST_PLUGIN_EXTENSIONS, b, n);
    }
    std::int32_t GetVersion(char16_t* b, std::int32_t n) override { return CopyText(u"9.9", b, n); }
    // The file holds the total sample count as text; an optional second
    // number is a code that ReadData answers instead of data.
    std::int32_t OpenFile(const char16_t* path) override
    {
        // Each UTF-16 unit is cut to its low byte, so the tests must use ASCII paths.
        std::string name;
        for (const char16_t* p = path; *p; ++p)
            name.push_back(static_cast<char>(*p));
        Log("OpenFile");
        std::ifstream f(name);
        if (!f)
            return -3;
        f >> total_;
        // At the end of the file the extraction leaves readFailure_ as it was. Without the reset,
        // a second OpenFile on this instance would keep the code of the file before.
        if (!(f >> readFailure_))
            readFailure_ = 0;
        return 0;
    }
    std::int32_t OpenMemory(const void*, std::int64_t) override { return -2; }
    std::int32_t GetTotalSamples(std::int32_t* n) override
    {
        *n = total_;
        return 0;
    }
    std::int32_t GetDataSize(std::uint32_t* n) override
    {
        *n = std::uint32_t(total_) * kChannels * 4;
        return 0;
    }
    // Both ends are inclusive and stored unchecked; ReadData cuts the range to the file's length.
    std::int32_t SetRange(std::int32_t first, std::int32_t last) override
    {
        Log("SetRange " + std::to_string(first) + " " + std::to_string(last));
        first_ = first;
        last_ = last;
        return 0;
    }
    std::int32_t GetTags(std::uint8_t* title, std::int32_t, std::uint8_t* te, std::uint8_t* artist,
                         std::int32_t, std::uint8_t* ae) override
    {
        // A UTF-16 little-endian mark followed by "Ti", flagged as encoding 1; the artist is plain
        // bytes with encoding 0. No terminator is written and the sizes are not consulted, so the
        // buffers must hold at least 6 and 3 bytes.
        std::memcpy(title, "\xFF\xFET\0i\0", 6);
        *te = 1;
        std::memcpy(artist, "Art", 3);
        *ae = 0;
        return 0;
    }
    std::int32_t GetFormat(velmar::WAVEFORMATEX* f) override
    {
        std::memset(f, 0, sizeof *f);
        f->wFormatTag = 1;
        f->nChannels = kChannels;
        f->nSamplesPerSec = kWordRate;
        f->nBlockAlign = kChannels * 4;
        f->nAvgBytesPerSec = kWordRate * kChannels * 4;
        f->wBitsPerSample = 32;
        return 0;
    }
    std::int32_t ReadData(std::uint8_t** buffer, std::int32_t* bytes) override
    {
        Log("ReadData");
        *buffer = nullptr;
        *bytes = 0;
        // The count moves only in gated builds. Opening the FIFO blocks until a writer opens it,
        // and read returns 0 once the last writer has closed it. With the variable unset or the
        // open failing, there is no wait.
        if (TEST_PLUGIN_GATE && ++reads_ == 2) {
            if (const char* gate = std::getenv("VELMAR_TEST_GATE")) {
                const int fd = ::open(gate, O_RDONLY | O_CLOEXEC);
                char byte = 0;
                while (fd >= 0 && ::read(fd, &byte, 1) > 0) {
                }
                if (fd >= 0)
                    ::close(fd);
            }
        }
        if (readFailure_ != 0)
            return readFailure_;
        // With 1000 samples and the range 900 to 1199, words 900 to 999 are delivered, 800 bytes.
        // A range wholly past the end answers 0 with a null buffer and no bytes.
        const std::int32_t last = std::min(last_, total_ - 1);
        if (first_ > last)
            return 0;
        data_.clear();
        for (std::int32_t w = first_; w <= last; ++w) {
            for (std::uint32_t c = 0; c < kChannels; ++c) {
                // The position fills the low 31 bits and the channel the top one, stored
                // little-endian: word 5 is 05 00 00 00 on the left and 05 00 00 80 on the right. A
                // test can thus spot lost, repeated or swapped words.
                const std::uint32_t v = std::uint32_t(w) | (c << 31);
                data_.insert(data_.end(), {std::uint8_t(v), std::uint8_t(v >> 8),
                                           std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
            }
        }
        *buffer = data_.data();
        *bytes = std::int32_t(data_.size());
        return 0;
    }
    std::int32_t ReleaseData() override
    {
        // The buffer handed out by ReadData points into data_, so it is valid until this call, the
        // next ReadData or the destructor.
        data_.clear();
        return 0;
    }
    std::int32_t IsMultiInstance(std::int32_t* f) override
    {
        *f = TEST_PLUGIN_MULTI;
        return 0;
    }
    std::int32_t GetBlockSamples(std::int32_t* n) override
    {
        *n = 2048;
        return 0;
    }
    std::int32_t IsDsd(std::int32_t* f) override
    {
        *f = 1;
        return 0;
    }
    std::int32_t SetOutputMode(std::int32_t mode) override
    {
        Log("SetOutputMode " + std::to_string(mode));
        return mode == 0 || mode == 1 ? 0 : -2;
    }
    std::int32_t GetMetadata(const velmar::PluginMetadata**) override { return -2; }

private:
    std::int32_t total_ = 0;
    std::int32_t readFailure_ = 0;
    int reads_ = 0;
    std::int32_t first_ = 0;
    // Together with first_ = 0 this is an empty range, so ReadData delivers nothing until SetRange
    // is called.
    std::int32_t last_ = -1;
    std::vector<std::uint8_t> data_;
};

}  // namespace

velmar::CPlayerPluginIF* ppi_MakeInstance()
{
    Log("make");
    if (TEST_PLUGIN_MAKE_NULL)
        return nullptr;
    return new CRecordingPlugin;
}

void ppi_ReleaseInstance(velmar::CPlayerPluginIF* instance)
{
    // Logged before the delete, so "release" precedes "destroy" in the log.
    Log("release");
    delete instance;
}

// For the tests: the calls so far (and cleared), and the live instances.
VELMAR_PLUGIN_EXPORT const char* testplugin_TakeLog()
{
    // Static, so that the returned pointer outlives the call; the next call overwrites the text it
    // points to.
    static std::string taken;
    std::lock_guard guard(logLock);
    taken = callLog;
    callLog.clear();
    return taken.c_str();
}

VELMAR_PLUGIN_EXPORT int testplugin_Live()
{
    return live;
}
