#pragma once

#include <mutex>

#include "plugins/common/DecoderModuleApi.h"

namespace velmar {

// One decoder module in the folder of the plug-in that holds this code,
// loaded on the first call of Table() and kept loaded (decoding libraries set
// up tables once per load and never free them). Null, with the reason on
// stderr once, when the module is missing or refused; tried again on the
// next call, so a module put in place meanwhile is taken. Any thread.
class CDecoderModule {
public:
    // `fileName` beside the plug-in, the `identity` its table must carry, and
    // the format's name for the message.
    CDecoderModule(const char* fileName, const char* identity, const char* format)
        : fileName_(fileName), identity_(identity), format_(format)
    {
    }
    CDecoderModule(const CDecoderModule&) = delete;
    CDecoderModule& operator=(const CDecoderModule&) = delete;

    const VelmarDecoderApi* Table();

private:
    const VelmarDecoderApi* LoadLocked(std::string& why) const;

    const char* fileName_;
    const char* identity_;
    const char* format_;
    std::mutex lock_;
    const VelmarDecoderApi* table_ = nullptr;  // under lock_
    bool told_ = false;                        // under lock_
};

}  // namespace velmar
