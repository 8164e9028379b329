#pragma once

// Random access to the encoded bytes of one file, as our wrappers of the
// decoding libraries read them: the file is never handed over by name.

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmar {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes read at offset; fewer at the end or on an error, 0 past the end.
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
    virtual std::uint64_t Size() const = 0;
};

}  // namespace velmar
