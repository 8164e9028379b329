#pragma once

// The boundary between m4a-reader.ppi and m4a-decoder.so, the module that
// holds everything linking libavformat and libavcodec: one C entry returning
// a table of functions over an opaque decoder. The reader loads the module on
// the first M4A file it opens, so a start of the player maps no decoding
// library. Pure declarations and checks: no threads, no locks.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" {

struct VelmarM4aDecoder;

// Where the decoder reads the file: positioned reads through the reader, never a path.
struct VelmarM4aSource {
    void* context;
    std::uint64_t size;
    // Bytes read at offset (fewer at the end, 0 past it).
    std::size_t (*readAt)(void* context, std::uint64_t offset, std::uint8_t* into,
                          std::size_t bytes);
};

// The open stream as the reader delivers it: interleaved, little-endian.
struct VelmarM4aStream {
    std::uint32_t channels;
    std::uint32_t rate;
    std::uint32_t containerBytes;  // 2, 3 or 4 per sample
    std::uint32_t isFloat;         // AAC: 32-bit float
    std::uint64_t totalSamples;    // after the declared delay and padding are cut off
};

// Every function takes a decoder from create(), one thread at a time. The
// first three fields stay where they are in every version.
struct VelmarM4aDecoderApi {
    std::uint32_t version;
    std::uint32_t size;             // of this table
    const char* identity;           // kM4aDecoderIdentity
    VelmarM4aDecoder* (*create)();  // null without memory
    void (*destroy)(VelmarM4aDecoder* decoder);
    // A kM4aOpen... code; the source's context must outlive the open state.
    std::int32_t (*open)(VelmarM4aDecoder* decoder, const VelmarM4aSource* source,
                         VelmarM4aStream* stream);
    void (*close)(VelmarM4aDecoder* decoder);
    // Tag `index` in key order (lower-case keys as the container names them):
    // 1 with both texts, valid until the next open or close; 0 past the last.
    std::int32_t (*tag)(const VelmarM4aDecoder* decoder, std::uint32_t index, const char** key,
                        const char** value);
    // Samples [first, first + count) into `into` (count x channels x container
    // bytes); the samples written, fewer at the end, or a kM4aRead... code.
    std::int64_t (*read)(VelmarM4aDecoder* decoder, std::uint64_t first, std::uint64_t count,
                         std::uint8_t* into, std::size_t bytes);
};

__attribute__((visibility("default"))) const VelmarM4aDecoderApi* velmar_m4a_decoder_api();

}  // extern "C"

namespace velmar {

inline constexpr std::uint32_t kM4aDecoderVersion = 1;
inline constexpr char kM4aDecoderIdentity[] = "VELMAR M4A decoder";
inline constexpr char kM4aDecoderEntryName[] = "velmar_m4a_decoder_api";
inline constexpr char kM4aDecoderFileName[] = "m4a-decoder.so";

inline constexpr std::int32_t kM4aOpenOk = 0;
inline constexpr std::int32_t kM4aOpenCannotOpen = 1;
inline constexpr std::int32_t kM4aOpenNotMp4 = 2;
inline constexpr std::int32_t kM4aOpenUnsupported = 3;
inline constexpr std::int32_t kM4aOpenNoMemory = 4;

inline constexpr std::int64_t kM4aReadFailed = -1;  // a seek failed
inline constexpr std::int64_t kM4aReadNoMemory = -2;

// Why a module's table cannot be used; empty when it can.
inline std::string M4aDecoderRefusal(const VelmarM4aDecoderApi* api)
{
    if (api == nullptr)
        return "the module offers no decoder table";
    if (api->identity == nullptr || std::strcmp(api->identity, kM4aDecoderIdentity) != 0)
        return "the module is not a VELMAR M4A decoder";
    if (api->version != kM4aDecoderVersion)
        return "the module's decoder interface is version " + std::to_string(api->version) +
               ", this reader needs version " + std::to_string(kM4aDecoderVersion);
    if (api->size < sizeof(VelmarM4aDecoderApi) || api->create == nullptr ||
        api->destroy == nullptr || api->open == nullptr || api->close == nullptr ||
        api->tag == nullptr || api->read == nullptr)
        return "the module's decoder table is incomplete";
    return {};
}

}  // namespace velmar
