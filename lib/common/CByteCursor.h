#pragma once

// A read position over a ByteSource, for the libraries that read a stream
// through read, seek and tell callbacks. One thread per cursor; pure
// arithmetic over the source's positioned reads.

#include <cstdint>
#include <cstdio>
#include <span>

#include "lib/common/ByteSource.h"

namespace velmar {

class CByteCursor {
public:
    explicit CByteCursor(ByteSource& source) : source_(source) {}

    // Bytes read at the position, which moves past them; 0 at the end.
    std::size_t Read(void* into, std::size_t bytes)
    {
        const std::size_t got =
            source_.ReadAt(position_, {static_cast<std::uint8_t*>(into), bytes});
        position_ += got;
        return got;
    }

    // As fseek: false for a position before the start (a position past the end is kept).
    bool Seek(std::int64_t offset, int whence)
    {
        std::int64_t base = 0;
        if (whence == SEEK_CUR)
            base = static_cast<std::int64_t>(position_);
        else if (whence == SEEK_END)
            base = static_cast<std::int64_t>(source_.Size());
        else if (whence != SEEK_SET)
            return false;
        if ((offset < 0 && base < -offset) || (offset > 0 && base > INT64_MAX - offset))
            return false;
        position_ = static_cast<std::uint64_t>(base + offset);
        return true;
    }

    std::uint64_t Tell() const { return position_; }
    std::uint64_t Size() const { return source_.Size(); }

private:
    ByteSource& source_;
    std::uint64_t position_ = 0;
};

}  // namespace velmar
