/*
 * Keeps two process-wide atomic pointers to the installed services; each getter returns its
 * pointer's target, or one shared stderr reporter while that pointer is null.
 */
#include "core/AppErrorManager.h"

#include <atomic>
#include <cstdio>

#include "platform/TextConvert.h"

namespace velmar {
namespace {

class StderrReporter : public IAppErrorManager, public IAppMessageBox {
public:
    void ReportError(const std::u16string& text) override
    {
        if (!text.empty())
            std::fprintf(stderr, "error: %s\n", Utf16ToUtf8(text).c_str());
    }
    void ShowOk(const std::u16string& text) override { ReportError(text); }
};

StderrReporter& Fallback()
{
    static StderrReporter reporter;
    return reporter;
}

std::atomic<IAppErrorManager*> g_manager{nullptr};
std::atomic<IAppMessageBox*> g_box{nullptr};

}  // namespace

void SetAppErrorManager(IAppErrorManager* manager)
{
    g_manager = manager;
}

IAppErrorManager& AppErrorManager()
{
    // Loaded once into a local, so a concurrent reset to null cannot slip in between the test and
    // the dereference.
    IAppErrorManager* m = g_manager;
    return m ? *m : Fallback();
}

void SetAppMessageBox(IAppMessageBox* box)
{
    g_box = box;
}

IAppMessageBox& AppMessageBox()
{
    IAppMessageBox* b = g_box;
    return b ? *b : Fallback();
}

}  // namespace velmar
