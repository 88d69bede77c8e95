#include "core/common/parallel.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace mirovane {

namespace {

// A fixed pool started on first use; threads live for the whole process.
class Pool {
public:
    static Pool& Instance() {
        static Pool pool;
        return pool;
    }

    int Size() const { return static_cast<int>(threads_.size()) + 1; }

    void Run(std::vector<std::function<void()>>& tasks) {
        // The calling thread takes the first task itself; the rest go to workers.
        std::mutex doneMutex;
        std::condition_variable doneCv;
        size_t remaining = tasks.size() - 1;
        std::exception_ptr error;
        {
            std::lock_guard lock(mutex_);
            for (size_t i = 1; i < tasks.size(); ++i) {
                queue_.push_back([&, i] {
                    std::exception_ptr e;
                    try {
                        tasks[i]();
                    } catch (...) {
                        e = std::current_exception();
                    }
                    std::lock_guard l(doneMutex);
                    if (e && !error) error = e;
                    if (--remaining == 0) doneCv.notify_one();
                });
            }
        }
        cv_.notify_all();
        std::exception_ptr own;
        try {
            tasks[0]();
        } catch (...) {
            own = std::current_exception();
        }
        std::unique_lock l(doneMutex);
        doneCv.wait(l, [&] { return remaining == 0; });
        if (own) std::rethrow_exception(own);
        if (error) std::rethrow_exception(error);
    }

private:
    Pool() {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 1; i < n; ++i) threads_.emplace_back([this] { Work(); });
    }
    ~Pool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }

    void Work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (stopping_ && queue_.empty()) return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }

    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> queue_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
};

// Nested calls from a worker run inline so the pool never waits on itself.
thread_local bool insideParallel = false;

}  // namespace

int WorkerCount() {
    return Pool::Instance().Size();
}

void ParallelFor(int count, const std::function<void(int, int)>& body, int maxThreads) {
    if (count <= 0) return;
    int threads = maxThreads > 0 ? std::min(maxThreads, WorkerCount()) : WorkerCount();
    threads = std::min(threads, count);
    if (threads <= 1 || insideParallel) {
        body(0, count);
        return;
    }
    std::vector<std::function<void()>> tasks;
    for (int t = 0; t < threads; ++t) {
        const int b = static_cast<int>(static_cast<long long>(count) * t / threads);
        const int e = static_cast<int>(static_cast<long long>(count) * (t + 1) / threads);
        tasks.emplace_back([&body, b, e] {
            const bool was = insideParallel;
            insideParallel = true;
            try {
                body(b, e);
            } catch (...) {
                insideParallel = was;
                throw;
            }
            insideParallel = was;
        });
    }
    Pool::Instance().Run(tasks);
}

}  // namespace mirovane
