#include "core/common/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mirovane {

namespace {

// One ParallelFor call: its bands, claimed one at a time by the caller and
// by whichever workers are free.
struct Job {
    explicit Job(std::vector<std::function<void()>>& t) : tasks(t), count(t.size()) {}

    // Runs bands until none is left to claim. Once every band is claimed the
    // caller's vector is never touched again, so a worker that still holds
    // the job after the call returned does no harm.
    void RunSome() {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            std::exception_ptr e;
            try {
                tasks[i]();
            } catch (...) {
                e = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (e && !error) error = e;
            if (++finished == count) done.notify_all();
        }
    }
    bool Exhausted() const { return next.load() >= count; }

    std::vector<std::function<void()>>& tasks;
    const size_t count;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable done;
    size_t finished = 0;
    std::exception_ptr error;
};

// A fixed pool started on first use; threads live for the whole process.
class Pool {
public:
    static Pool& Instance() {
        static Pool pool;
        return pool;
    }

    int Size() const { return static_cast<int>(threads_.size()) + 1; }

    void Run(std::vector<std::function<void()>>& tasks) {
        // The call is published whole, as one job, once everything it needs
        // is allocated; the caller then works on its own bands instead of
        // waiting behind other calls' queued work.
        auto job = std::make_shared<Job>(tasks);
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(job);
        }
        cv_.notify_all();
        job->RunSome();
        {
            std::unique_lock lock(job->mutex);
            job->done.wait(lock, [&] { return job->finished == job->count; });
        }
        {
            std::lock_guard lock(mutex_);
            std::erase(queue_, job);
        }
        if (job->error) std::rethrow_exception(job->error);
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
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [this] {
                    while (!queue_.empty() && queue_.front()->Exhausted()) queue_.pop_front();
                    return stopping_ || !queue_.empty();
                });
                if (stopping_) return;
                job = queue_.front();
            }
            job->RunSome();
        }
    }

    std::vector<std::thread> threads_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
};

// Nested calls from a worker run inline so the pool never waits on itself.
thread_local bool insideParallel = false;

std::atomic<int> occupiedCores{0};
thread_local bool occupiesCore = false;

}  // namespace

int WorkerCount() {
    return Pool::Instance().Size();
}

OccupiedCore::OccupiedCore() {
    occupiesCore = true;
    ++occupiedCores;
}

OccupiedCore::~OccupiedCore() {
    --occupiedCores;
    occupiesCore = false;
}

void ParallelFor(int count, const std::function<void(int, int)>& body, int maxThreads) {
    if (count <= 0) return;
    int threads = maxThreads > 0 ? std::min(maxThreads, WorkerCount()) : WorkerCount();
    threads = std::min(threads, count);
    const int othersOccupied = occupiedCores.load() - (occupiesCore ? 1 : 0);
    threads = std::min(threads, std::max(1, WorkerCount() - othersOccupied));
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
