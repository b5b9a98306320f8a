#pragma once
// An unbounded first-in-first-out channel between two threads: a blocking receive for the
// worker, a non-blocking take for the UI thread, and a close that lets the receiver drain what
// is left and then stop.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace kestrel {

template <class T>
class Channel {
public:
    // False once the channel is closed; the value is then dropped.
    bool send(T value) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
            queue_.push_back(std::move(value));
        }
        ready_.notify_one();
        return true;
    }

    // Waits for the next value; nothing once the channel is closed and empty.
    std::optional<T> receive() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
        return take_locked();
    }

    // The next value if one is waiting, without waiting.
    std::optional<T> try_receive() {
        std::lock_guard lock(mutex_);
        return take_locked();
    }

    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

private:
    std::optional<T> take_locked() {
        if (queue_.empty()) return std::nullopt;
        std::optional<T> value(std::move(queue_.front()));
        queue_.pop_front();
        return value;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> queue_;
    bool closed_ = false;
};

}  // namespace kestrel
