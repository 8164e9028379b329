#pragma once

// The table a decoder module exports, over a CStreamDecoder class of its
// format. No exception crosses the table: a lack of memory becomes its code.
// Pure functions over the decoder they are given; one thread per decoder.

#include <new>

#include "plugins/common/CStreamDecoder.h"
#include "plugins/common/DecoderModuleApi.h"

namespace velmar {

// The table's functions but create, shared by every module.
VelmarDecoderApi DecoderTableFunctions(const char* identity);

template <class Decoder>
const VelmarDecoderApi* DecoderModuleTable(const char* identity)
{
    static const VelmarDecoderApi table = [identity] {
        VelmarDecoderApi t = DecoderTableFunctions(identity);
        t.create = []() noexcept -> VelmarDecoder* {
            CStreamDecoder* made = new (std::nothrow) Decoder();
            return reinterpret_cast<VelmarDecoder*>(made);
        };
        return t;
    }();
    return &table;
}

}  // namespace velmar
