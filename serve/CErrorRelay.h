#pragma once

#include <functional>
#include <string>

#include "core/AppErrorManager.h"
#include "platform/TextConvert.h"
#include "serve/CLastRefusal.h"

namespace velmar::serve {

// The error service while the daemon runs: every text goes on to the
// service that was there before (standard error) and becomes the status's
// error, and the network thread is woken to tell the clients. Any thread.
class CErrorRelay : public IAppErrorManager {
public:
    CErrorRelay(IAppErrorManager& next, CLastRefusal& last, std::function<void()> wake)
        : next_(next), last_(last), wake_(std::move(wake))
    {
    }

    void ReportError(const std::u16string& text) override
    {
        if (text.empty())
            return;
        next_.ReportError(text);
        last_.Set(Utf16ToUtf8(text));
        wake_();
    }

private:
    IAppErrorManager& next_;
    CLastRefusal& last_;
    std::function<void()> wake_;
};

}  // namespace velmar::serve
