#pragma once

// A bounded, closable queue that any number of threads push into and pop
// from, with millisecond time-outs. The dispatcher's task queue is one.
//
// Time-out arguments: -1 the queue's default, -2 without limit, > 0 up to that
// many milliseconds, 0 or any other negative value no wait at all.
// Results: 0 done, 1 the time-out elapsed, 2 the queue is closed (also a
// try-only pop on an empty queue).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace tav {

template <typename T>
class ThreadQueueInterface
{
public:
    ThreadQueueInterface() = default;
    ThreadQueueInterface(const ThreadQueueInterface&) = delete;
    ThreadQueueInterface& operator=(const ThreadQueueInterface&) = delete;
    virtual ~ThreadQueueInterface() = default;

    virtual int Clear() = 0;
    virtual int Push(const T& item, bool overwriteOldest, int timeoutMs) = 0;
    // size: the count after the push (the capacity when an item was dropped).
    virtual int Push(const T& item, std::uint64_t& size, bool overwriteOldest, int timeoutMs) = 0;
    // A try-only pop never waits and takes an item even from a closed queue.
    virtual int Pop(T& item, int timeoutMs, bool tryOnly) = 0;
    virtual int Pop(T& item, std::uint64_t& size, int timeoutMs) = 0;
    virtual int Front(T& item, int timeoutMs) = 0;
    virtual int Front(T& item, std::uint64_t& size, int timeoutMs) = 0;
    virtual int IsEmpty(bool& empty) = 0;
    virtual int Size(std::uint64_t& size) = 0;
    virtual int Close() = 0;
    virtual int Reset(std::uint64_t capacity, int defaultTimeoutMs) = 0;
    virtual int SetTimeout(int defaultTimeoutMs) = 0;

    // Waits (in 100 ms steps) until the queue is empty, then closes it; returns
    // at once when the queue is or becomes closed.
    virtual int CloseWhenEmpty()
    {
        bool empty = false;
        int result = IsEmpty(empty);
        while (result == 0 && !empty)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            result = IsEmpty(empty);
        }
        if (result != 0)
            return result;
        return Close();
    }

protected:
    // Closed until the first Reset.
    bool closed = true;
    std::condition_variable changed;
    std::mutex mutex;
    int defaultTimeoutMs = -2;
};

template <typename T>
class ThreadQueue : public ThreadQueueInterface<T>
{
    using Base = ThreadQueueInterface<T>;

public:
    ThreadQueue() : storage(1) {}

    int Clear() override
    {
        std::lock_guard<std::mutex> lock(this->mutex);
        if (this->closed)
            return 2;
        // The items stay in their slots until overwritten, reset or destroyed.
        count = 0;
        this->changed.notify_all();
        return 0;
    }

    int Push(const T& item, bool overwriteOldest, int timeoutMs) override
    {
        std::uint64_t size = 0;
        return Push(item, size, overwriteOldest, timeoutMs);
    }

    int Push(const T& item, std::uint64_t& size, bool overwriteOldest, int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(this->mutex);
        if (this->closed)
            return 2;
        if (count == capacity && overwriteOldest)
        {
            storage[head] = item;
            head = (head + 1) % capacity;
            size = count;
            this->changed.notify_all();
            return 0;
        }
        const int waited = WaitUntil(lock, timeoutMs, [this] { return count < capacity; });
        if (waited != 0)
            return waited;
        storage[(head + count) % capacity] = item;
        ++count;
        size = count;
        this->changed.notify_all();
        return 0;
    }

    int Pop(T& item, int timeoutMs, bool tryOnly) override
    {
        std::unique_lock<std::mutex> lock(this->mutex);
        if (tryOnly)
        {
            if (count == 0)
                return 2;
            TakeOldest(item);
            return 0;
        }
        const int waited = WaitUntil(lock, timeoutMs, [this] { return count > 0; });
        if (waited != 0)
            return waited;
        TakeOldest(item);
        return 0;
    }

    int Pop(T& item, std::uint64_t& size, int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(this->mutex);
        const int waited = WaitUntil(lock, timeoutMs, [this] { return count > 0; });
        if (waited != 0)
            return waited;
        TakeOldest(item);
        size = count;
        return 0;
    }

    int Front(T& item, int timeoutMs) override
    {
        std::uint64_t size = 0;
        return Front(item, size, timeoutMs);
    }

    int Front(T& item, std::uint64_t& size, int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock(this->mutex);
        const int waited = WaitUntil(lock, timeoutMs, [this] { return count > 0; });
        if (waited != 0)
            return waited;
        item = storage[head];
        size = count;
        return 0;
    }

    int IsEmpty(bool& empty) override
    {
        std::lock_guard<std::mutex> lock(this->mutex);
        if (this->closed)
            return 2;
        empty = count == 0;
        return 0;
    }

    int Size(std::uint64_t& size) override
    {
        std::lock_guard<std::mutex> lock(this->mutex);
        size = count;
        return this->closed ? 2 : 0;
    }

    int Close() override
    {
        std::lock_guard<std::mutex> lock(this->mutex);
        this->closed = true;
        this->changed.notify_all();
        return 0;
    }

    int Reset(std::uint64_t newCapacity, int newDefaultTimeoutMs) override
    {
        // -1 would make "use the default" refer to itself.
        if (newDefaultTimeoutMs < 0 && newDefaultTimeoutMs != -2)
            throw std::runtime_error("not valid _timeoutMs value");
        if (newCapacity == 0)
            throw std::runtime_error("ThreadQueue must have size of at least one");
        std::vector<T> fresh(newCapacity);
        std::lock_guard<std::mutex> lock(this->mutex);
        capacity = newCapacity;
        head = 0;
        count = 0;
        storage.swap(fresh);
        this->defaultTimeoutMs = newDefaultTimeoutMs;
        this->closed = false;
        this->changed.notify_all();
        return 0;
    }

    int SetTimeout(int newDefaultTimeoutMs) override
    {
        std::lock_guard<std::mutex> lock(this->mutex);
        this->defaultTimeoutMs = newDefaultTimeoutMs;
        return 0;
    }

private:
    void TakeOldest(T& item)
    {
        item = std::move(storage[head]);
        head = (head + 1) % capacity;
        --count;
        this->changed.notify_all();
    }

    // 0 when ready() holds with the queue open, 2 once it is closed, 1 when
    // the time-out passes first. Each wait is measured afresh, so a wake-up
    // that finds nothing to do restarts the time-out.
    template <typename Ready>
    int WaitUntil(std::unique_lock<std::mutex>& lock, int timeoutMs, Ready ready)
    {
        if (timeoutMs == -1)
            timeoutMs = this->defaultTimeoutMs;
        while (true)
        {
            if (this->closed)
                return 2;
            if (ready())
                return 0;
            if (timeoutMs == -2)
                this->changed.wait(lock);
            else if (timeoutMs > 0)
            {
                if (this->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs)) == std::cv_status::timeout)
                    return this->closed ? 2 : 1;
            }
            else
                return 1;
        }
    }

    std::vector<T> storage;
    std::uint64_t head = 0;
    std::uint64_t count = 0;
    std::uint64_t capacity = 1;
};

} // namespace tav
