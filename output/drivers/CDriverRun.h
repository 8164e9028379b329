#pragma once

#include <memory>
#include <mutex>

namespace velmar {

// The run bookkeeping the built-in drivers share: at most one run (a thread
// that calls the host's buffer switch) from start to stop, held under the
// driver's lock. Every wait for a run's end happens with that lock released,
// because the host's buffer switch on the run's thread may call into the
// driver meanwhile; after it, only the thread that still finds the same run
// finishes it, so two threads stopping at once join it once.
//
// Run provides RequestStop, StopRequested, Ended, WaitEnded, Join (from
// another thread than its own) and OnCallbackThread. Every method is called
// with the driver's lock held (the `lock` arguments hold it).
template <class Run>
class CDriverRun {
public:
    const std::shared_ptr<Run>& operator->() const { return run_; }
    explicit operator bool() const { return run_ != nullptr; }
    CDriverRun& operator=(std::shared_ptr<Run> run)
    {
        run_ = std::move(run);
        return *this;
    }
    void reset() { run_.reset(); }

    // A run goes on and nobody has asked it to stop.
    bool Running() const { return run_ && !run_->StopRequested() && !run_->Ended(); }

    // Asks the run to stop and waits for its end without the lock; finish(run)
    // then runs under the lock, unless another thread has finished or
    // replaced the run meanwhile.
    template <class Finish>
    void Stop(std::unique_lock<std::mutex>& lock, Finish&& finish)
    {
        const std::shared_ptr<Run> run = run_;
        if (!run)
            return;
        run->RequestStop();
        lock.unlock();
        run->WaitEnded();
        lock.lock();
        if (run_ == run) {
            run->Join();
            finish(*run);
            run_.reset();
        }
    }
    void Stop(std::unique_lock<std::mutex>& lock)
    {
        Stop(lock, [](Run&) {});
    }

    // Called inside the buffer switch, a stop can only be asked for: the run
    // ends when the switch returns. True then; otherwise the caller stops the
    // run as usual.
    bool RequestStopInsideCallback()
    {
        if (!run_ || !run_->OnCallbackThread())
            return false;
        run_->RequestStop();
        return true;
    }

    // Before what the run uses goes away (the buffers, the driver): called
    // inside the buffer switch, asks the run to stop, lets detach(run) leave
    // it to finish by itself with what it holds, and forgets it; true then.
    // Otherwise the caller stops the run as usual.
    template <class Detach>
    bool DetachInsideCallback(Detach&& detach)
    {
        if (!run_ || !run_->OnCallbackThread())
            return false;
        run_->RequestStop();
        detach(*run_);
        run_.reset();
        return true;
    }

private:
    std::shared_ptr<Run> run_;
};

}  // namespace velmar
