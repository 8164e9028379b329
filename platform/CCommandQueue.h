#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace velmar {

// A typed first-in first-out queue between threads: any thread posts, one
// thread takes. Posting never blocks for longer than the queue's own lock;
// once closed, posts are refused and dropped (the taker has gone).
template <class T>
class CCommandQueue {
public:
    // Any thread. False when the queue is closed.
    bool Post(T item)
    {
        {
            std::lock_guard lock(mutex_);
            if (closed_)
                return false;
            items_.push_back(std::move(item));
        }
        posted_.notify_all();
        return true;
    }

    // The taker. The oldest item, or nothing when none waits.
    std::optional<T> TryTake()
    {
        std::lock_guard lock(mutex_);
        if (items_.empty())
            return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    // The taker. Blocks until an item is posted.
    T Take()
    {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [&] { return !items_.empty(); });
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    // Waits up to timeoutMs for an item, without taking it; true when one waits.
    bool WaitForItem(std::uint32_t timeoutMs)
    {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [&] { return !items_.empty(); });
    }

    // The taker. Waits until an item matching the predicate waits or ready()
    // answers true; both run under the queue's lock. A thread that makes
    // ready() true calls Wake after, so the wait cannot miss it.
    template <class Predicate, class Ready>
    void WaitUntil(Predicate predicate, Ready ready)
    {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [&] {
            if (ready())
                return true;
            for (const T& item : items_) {
                if (predicate(item))
                    return true;
            }
            return false;
        });
    }

    // Waits up to timeoutMs for a waiting item that matches, without taking
    // it; true when one waits. The predicate runs under the queue's lock.
    template <class Predicate>
    bool WaitForMatch(Predicate predicate, std::uint32_t timeoutMs)
    {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const T& item : items_) {
                if (predicate(item))
                    return true;
            }
            return false;
        });
    }

    // Any thread. Wakes a WaitUntil to look at its condition again.
    void Wake()
    {
        {
            std::lock_guard lock(mutex_);
        }
        posted_.notify_all();
    }

    bool Empty() const
    {
        std::lock_guard lock(mutex_);
        return items_.empty();
    }

    // Refuses every later post and drops what still waits.
    void Close()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        items_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<T> items_;
    bool closed_ = false;
};

}  // namespace velmar
