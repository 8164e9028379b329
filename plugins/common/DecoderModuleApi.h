#pragma once

// The boundary between a reader plug-in and the decoder module beside it
// (<format>-decoder.so), the only part that links the format's decoding
// library: one C entry returning a table of functions over an opaque
// decoder. The reader loads the module on the first file it opens, so a
// start of the player maps no decoding library. Pure declarations and
// checks: no threads, no locks.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" {

struct VelmarDecoder;

// Where the decoder reads a file: positioned reads through the reader, never a path.
struct VelmarDecoderSource {
    void* context;
    std::uint64_t size;
    // Bytes read at offset (fewer at the end, 0 past it).
    std::size_t (*readAt)(void* context, std::uint64_t offset, std::uint8_t* into,
                          std::size_t bytes);
};

// The open stream as the reader delivers it: interleaved, little-endian.
struct VelmarDecoderStream {
    std::uint32_t channels;
    std::uint32_t rate;
    // 2, 3 or 4 per integer sample; 4 per float; kDecoderDsdBytes for DSD:
    // one byte of eight one-bit samples per channel, the earliest in the top
    // bit, `rate` bytes a second (an eighth of the bit rate).
    std::uint32_t containerBytes;
    std::uint32_t isFloat;
    std::uint64_t totalSamples;  // exactly what was encoded
};

// Every function takes a decoder from create(), one thread at a time. The
// first three fields stay where they are in every version.
struct VelmarDecoderApi {
    std::uint32_t version;
    std::uint32_t size;          // of this table
    const char* identity;        // the module's own, e.g. "VELMAR Opus decoder"
    VelmarDecoder* (*create)();  // null without memory
    void (*destroy)(VelmarDecoder* decoder);
    // A kDecoderOpen... code. `companion` (may be null) is a second file that
    // completes the first (a correction file); both contexts must outlive the open state.
    std::int32_t (*open)(VelmarDecoder* decoder, const VelmarDecoderSource* source,
                         const VelmarDecoderSource* companion, VelmarDecoderStream* stream);
    void (*close)(VelmarDecoder* decoder);
    // Tag `index` in file order (names as the container spells them): 1 with
    // both texts, valid until the next open or close; 0 past the last.
    std::int32_t (*tag)(const VelmarDecoder* decoder, std::uint32_t index, const char** key,
                        const char** value);
    // Samples [first, first + count) into `into` (count x channels x container
    // bytes); the samples written, fewer at the end, or a kDecoderRead... code.
    std::int64_t (*read)(VelmarDecoder* decoder, std::uint64_t first, std::uint64_t count,
                         std::uint8_t* into, std::size_t bytes);
    // Samples played as silence because their data was damaged or missing, since the open.
    std::uint64_t (*damaged)(const VelmarDecoder* decoder);
};

}  // extern "C"

namespace velmar {

inline constexpr std::uint32_t kDecoderModuleVersion = 1;
inline constexpr char kDecoderEntryName[] = "velmar_decoder_api";

inline constexpr std::int32_t kDecoderOpenOk = 0;
inline constexpr std::int32_t kDecoderOpenNotFormat = 1;    // not this format: try another
inline constexpr std::int32_t kDecoderOpenUnsupported = 2;  // the format, but nothing playable
inline constexpr std::int32_t kDecoderOpenNoMemory = 3;

inline constexpr std::uint32_t kDecoderDsdBytes = 1;

inline constexpr std::int64_t kDecoderReadFailed = -1;  // a seek failed
inline constexpr std::int64_t kDecoderReadNoMemory = -2;

// Why a module's table cannot be used; empty when it can.
inline std::string DecoderTableRefusal(const VelmarDecoderApi* api, const char* identity)
{
    if (api == nullptr)
        return "the module offers no decoder table";
    if (api->identity == nullptr || std::strcmp(api->identity, identity) != 0)
        return std::string("the module is not a ") + identity;
    if (api->version != kDecoderModuleVersion)
        return "the module's decoder interface is version " + std::to_string(api->version) +
               ", this reader needs version " + std::to_string(kDecoderModuleVersion);
    if (api->size < sizeof(VelmarDecoderApi) || api->create == nullptr || api->destroy == nullptr ||
        api->open == nullptr || api->close == nullptr || api->tag == nullptr ||
        api->read == nullptr || api->damaged == nullptr)
        return "the module's decoder table is incomplete";
    return {};
}

}  // namespace velmar
