#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "platform/PageMemory.h"

namespace velmar {

// The receiving side's reusable block buffer: page memory that only grows.
// Growing drops the old contents, since every block overwrites it whole.
class CBlockBuffer {
public:
    std::uint8_t* Data() { return pages_.Data(); }
    std::size_t Capacity() const { return pages_.Size(); }
    std::span<std::uint8_t> Bytes() { return pages_.Bytes(); }

    // Makes the capacity at least bytes; false (buffer unchanged) when no memory.
    bool Reserve(std::size_t bytes)
    {
        if (bytes <= Capacity())
            return true;
        // Half again as much, so slowly growing blocks do not reallocate every time.
        std::size_t want = bytes;
        if (Capacity() + Capacity() / 2 > want)
            want = Capacity() + Capacity() / 2;
        const std::size_t page = PageSize();
        want = (want + page - 1) / page * page;
        CPageBuffer bigger(want);
        if (!bigger.Valid())
            return false;
        pages_ = std::move(bigger);
        return true;
    }

private:
    CPageBuffer pages_;
};

}  // namespace velmar
