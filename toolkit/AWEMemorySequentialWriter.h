#pragma once

#include "toolkit/AWEMemorySequentialAccessor.h"

namespace velmar {

// Appends blocks at the end of the stream.
class AWEMemorySequentialWriter : public AWEMemorySequentialAccessor {
public:
    explicit AWEMemorySequentialWriter(AWEMemory* memory)
        : AWEMemorySequentialAccessor(memory, Direction::kWrite)
    {
    }
};

}  // namespace velmar
