/*
 * Writes session snapshots on a thread of its own, so that Submit returns without waiting for the
 * disk. One mutex and one condition variable serve all sides. Submit and the destructor wake Run,
 * and Run wakes Flush after each write.
 */
#include "app/playlist/CSessionWriter.h"

#include <utility>

namespace velmar {

CSessionWriter::CSessionWriter(const CSessionList& session, std::function<void(QString)> failed)
    : session_(session), failed_(std::move(failed)), thread_([this] { Run(); })
{
}

CSessionWriter::~CSessionWriter()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void CSessionWriter::Submit(CSessionList::Snapshot snapshot)
{
    {
        std::lock_guard lock(mutex_);
        // A snapshot still waiting is replaced: only the newest is written.
        pending_ = std::move(snapshot);
    }
    changed_.notify_all();
}

void CSessionWriter::Flush()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !writing_; });
}

void CSessionWriter::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // A pending snapshot is written before the quit, so none is lost.
        changed_.wait(lock, [this] { return pending_ || quit_; });
        if (!pending_)
            return;
        CSessionList::Snapshot snapshot = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        // Unlocked during the write, so Submit can leave the next snapshot meanwhile; writing_
        // keeps Flush waiting until failed_ has returned too.
        lock.unlock();
        QString error;
        const bool written = session_.Write(snapshot, &error);
        snapshot = {};
        if (!written && failed_)
            failed_(error);
        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }
}

}  // namespace velmar
