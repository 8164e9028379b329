#pragma once

#include "toolkit/AWEMemorySequentialAccessor.h"

namespace velmar {

// Takes blocks back from the start of the stream.
class AWEMemorySequentialReader : public AWEMemorySequentialAccessor {
public:
    explicit AWEMemorySequentialReader(AWEMemory* memory)
        : AWEMemorySequentialAccessor(memory, Direction::kRead)
    {
    }
};

}  // namespace velmar
