#pragma once

#include <filesystem>
#include <string>

namespace velmar {

// The "first instance" mark: an exclusive flock on a lock file, held until
// Release or destruction. The kernel drops it when the process ends, however
// it ends, so a crashed instance never blocks the next start. One thread uses
// an object.
class CInstanceLock {
public:
    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    enum class Outcome {
        kAcquired,
        kHeldElsewhere,  // another process is the first instance
        kUnavailable,    // no lock file could be had (error says why)
    };
    Outcome Acquire(const std::filesystem::path& lockFile, std::string* error = nullptr);
    // False when another process holds it or the file cannot be opened.
    bool TryAcquire(const std::filesystem::path& lockFile)
    {
        return Acquire(lockFile) == Outcome::kAcquired;
    }
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace velmar
