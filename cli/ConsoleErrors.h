#pragma once

#include <atomic>
#include <string>

#include "core/AppErrorManager.h"

namespace velmar::cli {

// The error service of velmar-play: every text goes to standard error as
// the error window would show it, and is counted. Any thread.
class ConsoleErrors : public IAppErrorManager, public IAppMessageBox {
public:
    void ReportError(const std::u16string& text) override;
    void ShowOk(const std::u16string& text) override { ReportError(text); }
    // Printed alike, not counted: the exit status stays that of the run.
    void ReportNotice(const std::u16string& text) override;
    int Count() const { return count_.load(); }

private:
    std::atomic<int> count_{0};
};

}  // namespace velmar::cli
