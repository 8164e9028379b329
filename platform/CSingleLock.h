#pragma once

namespace velmar {

// Holds a lock for one scope; Unlock ends it early.
template <class Lockable>
class CSingleLock {
public:
    explicit CSingleLock(Lockable& lockable) : lockable_(lockable) { lockable_.lock(); }
    ~CSingleLock() { Unlock(); }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

    void Unlock()
    {
        if (locked_) {
            locked_ = false;
            lockable_.unlock();
        }
    }

private:
    Lockable& lockable_;
    bool locked_ = true;
};

}  // namespace velmar
