/*
 * Runs the real toolkit for the length of a scope, with callbacks that do nothing and errors kept
 * as text for the test to read. ScopedToolkit installs its recorder, starts the toolkit on the
 * given list control, and undoes this in reverse order when it is destroyed.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <mutex>
#include <string>
#include <vector>

#include "core/AppErrorManager.h"
#include "core/TkCallback.h"
#include "toolkit/Toolkit.h"

namespace velmar::test {

// Error reports and message boxes as lines, from any thread.
class RecordingErrors : public IAppErrorManager, public IAppMessageBox {
public:
    void ReportError(const std::u16string& text) override { Add(text); }
    void ShowOk(const std::u16string& text) override { Add(text); }
    QStringList Lines()
    {
        std::lock_guard lock(mutex_);
        // Copied while the lock is held, so the caller's list doesn't change under later reports.
        return lines_;
    }

private:
    void Add(const std::u16string& text)
    {
        std::lock_guard lock(mutex_);
        lines_ << QString::fromStdU16String(text);
    }
    std::mutex mutex_;
    QStringList lines_;
};

class QuietCallback : public ITkCallback {
public:
    void OnBeforePlay() override {}
    void OnPlayStateChanged(std::int32_t, std::intptr_t) override {}
    void OnPlayTime(std::int32_t, std::int32_t) override {}
    void OnPlaylistChanged(std::int32_t) override {}
    void OnReservedFlag(bool) override {}
    void OnReserved() override {}
    // The title arrives as an owned pointer, so even a callback that ignores it has to free it.
    void OnTrackTitle(std::u16string* title, bool) override { delete title; }
};

// The real toolkit over a given list control for the life of the object.
class ScopedToolkit {
public:
    template <class List>
    explicit ScopedToolkit(List* list)
    {
        // Installed before the start, so errors raised during TkInitialize are recorded too.
        SetAppErrorManager(&errors_);
        SetAppMessageBox(&errors_);
        TkInitParams params;
        params.callback = &callback_;
        // One control fills all three roles, so List must convert to each of these pointer types.
        // It stays the caller's.
        params.listWindow = list;
        params.playlistView = list;
        params.viewWindow = list;
        result_ = TkInitialize(&params);
    }
    ~ScopedToolkit()
    {
        // Ends the toolkit while the recorder is still installed, then clears the global pointers
        // before errors_ is destroyed.
        TkTerminate();
        SetAppErrorManager(nullptr);
        SetAppMessageBox(nullptr);
    }
    // A player thread that could not start still leaves the toolkit usable.
    bool Ok() const { return result_ == kTkOk || result_ == kTkNotPossible; }
    RecordingErrors& Errors() { return errors_; }

private:
    RecordingErrors errors_;
    QuietCallback callback_;
    std::int32_t result_ = -1;
};

inline std::vector<std::u16string> ToU16(const QStringList& paths)
{
    std::vector<std::u16string> out;
    for (const QString& p : paths)
        out.push_back(p.toStdU16String());
    return out;
}

}  // namespace velmar::test
