#pragma once
// A first-in-first-out channel between threads: a blocking receive, a non-blocking take, and a
// close that lets the receivers drain what is left and then stop. Unbounded by default (the
// request and reply channels between the UI thread and the worker); with a capacity, send waits
// while that many values are waiting, which makes it a bounded read-ahead between a producer and
// its consumers. Each value goes to one receiver.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

namespace kestrel {

template <class T>
class Channel {
public:
    explicit Channel(std::size_t capacity = std::numeric_limits<std::size_t>::max()) : capacity_(capacity) {}

    // False once the channel is closed; the value is then dropped. Waits while the channel is full.
    bool send(T value) {
        {
            std::unique_lock lock(mutex_);
            space_.wait(lock, [&] { return closed_ || queue_.size() < capacity_; });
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
        return take_locked(lock);
    }

    // The next value if one is waiting, without waiting.
    std::optional<T> try_receive() {
        std::unique_lock lock(mutex_);
        return take_locked(lock);
    }

    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
        space_.notify_all();
    }

private:
    std::optional<T> take_locked(std::unique_lock<std::mutex>& lock) {
        if (queue_.empty()) return std::nullopt;
        std::optional<T> value(std::move(queue_.front()));
        queue_.pop_front();
        lock.unlock();
        space_.notify_one();
        return value;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable space_;
    std::deque<T> queue_;
    std::size_t capacity_;
    bool closed_ = false;
};

}  // namespace kestrel
