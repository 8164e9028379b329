#pragma once

#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "app/playlist/CSessionList.h"

namespace velmar {

// Writes the session's list on a thread of its own, so that a change to a
// list of 100,000 rows does not hold the GUI for the writing: Submit hands
// over a snapshot and returns; a snapshot not yet started is replaced by a
// newer one (only the latest list matters). A failed write calls failed(the
// reason) on the writer's thread. Flush waits until nothing is pending or
// being written, so that a synchronous write after it is the last one.
// Submit and Flush on the GUI thread.
class CSessionWriter {
public:
    CSessionWriter(const CSessionList& session, std::function<void(QString)> failed);
    ~CSessionWriter();
    CSessionWriter(const CSessionWriter&) = delete;
    CSessionWriter& operator=(const CSessionWriter&) = delete;

    void Submit(CSessionList::Snapshot snapshot);
    void Flush();

private:
    void Run();

    const CSessionList& session_;
    std::function<void(QString)> failed_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<CSessionList::Snapshot> pending_;  // guarded by mutex_
    bool writing_ = false;                           // guarded by mutex_
    bool quit_ = false;                              // guarded by mutex_
    std::thread thread_;
};

}  // namespace velmar
