#pragma once

#include <string>

namespace velmar {

// The application-wide error service. ReportError may be called from any
// thread and never waits for the user: the text is queued to the user
// interface, which collects all texts in one window.
class IAppErrorManager {
public:
    virtual ~IAppErrorManager() = default;
    // Empty texts are ignored.
    virtual void ReportError(const std::u16string& text) = 0;
    // A fault that did not stop playback (damage played as silence, a file
    // that ended early): shown like an error, but the run still succeeded.
    virtual void ReportNotice(const std::u16string& text) { ReportError(text); }
};

// A question or notice that must be answered before the caller goes on
// (the reader thread's "Not enough memory" box).
class IAppMessageBox {
public:
    virtual ~IAppMessageBox() = default;
    // Shows the text with an OK button and returns when it is closed.
    virtual void ShowOk(const std::u16string& text) = 0;
};

// The running program installs its services here at start-up; without them
// reports go to standard error, so nothing is lost in tools and tests.
void SetAppErrorManager(IAppErrorManager* manager);
IAppErrorManager& AppErrorManager();
void SetAppMessageBox(IAppMessageBox* box);
IAppMessageBox& AppMessageBox();

}  // namespace velmar
