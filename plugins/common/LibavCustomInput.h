#pragma once

// A demuxer reading through our own byte source instead of a file name: the
// I/O context's read and seek callbacks over a ReadAt/Size source and the
// context's position, and the making and freeing of the two contexts. Header
// only: the plug-ins that link libavformat include it; the common plug-in
// library does not link it. No threads, no locks; one decoder at a time.

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>

namespace velmar {

// Keeps the libraries from writing to stderr; once per process.
inline void QuietLibav()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The read callback's work: up to `size` bytes at `pos`, which moves on by
// what was read; AVERROR_EOF at the end.
template <class Bytes>
int ReadAtPosition(Bytes& bytes, std::uint64_t& pos, std::uint8_t* buffer, int size)
{
    if (size <= 0)
        return AVERROR_EOF;
    const std::size_t got =
        bytes.ReadAt(pos, std::span<std::uint8_t>(buffer, static_cast<std::size_t>(size)));
    if (got == 0)
        return AVERROR_EOF;
    pos += static_cast<std::uint64_t>(got);
    return static_cast<int>(got);
}

// The seek callback's work over a source of `size` bytes: the new position,
// the size for AVSEEK_SIZE, -1 for a position before the start or an unknown
// `whence`.
inline std::int64_t SeekPosition(std::uint64_t& pos, std::uint64_t size, std::int64_t offset,
                                 int whence)
{
    const auto total = static_cast<std::int64_t>(size);
    std::int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return total;
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = static_cast<std::int64_t>(pos) + offset;
            break;
        case SEEK_END:
            target = total + offset;
            break;
        default:
            return -1;
    }
    if (target < 0)
        return -1;
    pos = static_cast<std::uint64_t>(target);
    return target;
}

using AvioReadFn = int (*)(void*, std::uint8_t*, int);
using AvioSeekFn = std::int64_t (*)(void*, std::int64_t, int);

// Makes the I/O context over the callbacks and a format context that reads
// through it, ready for avformat_open_input. False when out of memory; what
// was made stays in `io` and `format` for FreeCustomInput.
inline bool MakeCustomInput(void* opaque, AvioReadFn read, AvioSeekFn seek, AVIOContext*& io,
                            AVFormatContext*& format)
{
    constexpr int kIoBufferBytes = 64 * 1024;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr)
        return false;
    io = avio_alloc_context(buffer, kIoBufferBytes, 0, opaque, read, nullptr, seek);
    if (io == nullptr) {
        av_free(buffer);
        return false;
    }
    format = avformat_alloc_context();
    if (format == nullptr)
        return false;
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

// Closes the demuxer and frees the I/O context with its buffer; both null after.
inline void FreeCustomInput(AVIOContext*& io, AVFormatContext*& format)
{
    if (format != nullptr)
        avformat_close_input(&format);
    if (io != nullptr) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

}  // namespace velmar
