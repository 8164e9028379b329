#pragma once

// Pure: no threads, no locks. The free chunk pages of the renderer: the
// buffer switch gives back what it has played, the feeder takes them again.
// Its room is reserved at construction, so Give never allocates.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmar {

class CChunkPool {
public:
    // capacity: the most pages that can be out of the pool at once, so that
    // every one of them fits back.
    explicit CChunkPool(std::size_t capacity) : pages_(capacity) {}

    // False when full (the page stays the caller's).
    bool Give(std::uint8_t* page);
    // nullptr when empty.
    std::uint8_t* Take();
    std::size_t Size() const { return count_; }

private:
    std::vector<std::uint8_t*> pages_;
    std::size_t count_ = 0;
};

}  // namespace velmar
