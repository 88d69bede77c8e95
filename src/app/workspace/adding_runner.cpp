/*
 * Runs additions one at a time on a BackgroundTask and hands their rows and log lines to the
 * window's thread through a locked inbox. Submit queues a request; if nothing runs, it starts the
 * drain timer, emits Started and calls StartNext. The worker batches rows, posts each batch or
 * line as a closure to the inbox, and finally posts StartNext, so the next request begins on the
 * window's thread. Drain runs the inbox in order every 5 ms. When nothing waits, StartNext stops
 * the timer and emits Finished.
 */
#include "app/workspace/adding_runner.h"

#include <chrono>
#include <memory>

#include "app/workspace/background_task.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/imagelist/adding.h"

namespace mirovane::app {

namespace {

// Rows go to the window at most this many at a time, and at least this often.
constexpr size_t kBatchRows = 200;
constexpr auto kBatchInterval = std::chrono::milliseconds(50);
// The window takes what arrived every so often, for at most a slice.
constexpr auto kDrainInterval = std::chrono::milliseconds(5);
constexpr auto kDrainSlice = std::chrono::milliseconds(20);

std::vector<std::string> ToStd(const QStringList& paths) {
    std::vector<std::string> out;
    for (const QString& p : paths) out.push_back(p.toStdString());
    return out;
}

}  // namespace

AddingRunner::AddingRunner(BackgroundTask& task) : task_(task) {
    drain_.setInterval(kDrainInterval);
    connect(&drain_, &QTimer::timeout, this, &AddingRunner::Drain);
}

void AddingRunner::SetHandlers(RowsHandler rows, LineHandler line) {
    rows_ = std::move(rows);
    line_ = std::move(line);
}

// stopped_ makes Submit and StartNext refuse work. Cancel raises the worker's stop token, so the
// next row given to the sink throws.
void AddingRunner::Stop() {
    stopped_ = true;
    waiting_.clear();
    task_.Cancel();
}

void AddingRunner::Post(std::function<void()> call) {
    std::lock_guard lock(inboxMutex_);
    inbox_.push_back(std::move(call));
}

void AddingRunner::Drain() {
    // Posted events would all be handled in one turn of the event loop; a
    // slice per timer tick keeps the turns short however many rows wait.
    const auto until = std::chrono::steady_clock::now() + kDrainSlice;
    do {
        std::function<void()> call;
        {
            std::lock_guard lock(inboxMutex_);
            // Returns as soon as the inbox is empty; each call runs outside the lock, so the
            // worker can keep posting meanwhile.
            if (inbox_.empty()) return;
            call = std::move(inbox_.front());
            inbox_.pop_front();
        }
        call();
    } while (std::chrono::steady_clock::now() < until);
}

void AddingRunner::Submit(Request request) {
    if (stopped_) return;
    waiting_.push_back(std::move(request));
    // A request that arrives while another runs only waits; StartNext picks it up once the current
    // one posts back.
    if (busy_) return;
    busy_ = true;
    drain_.start();
    emit Started();
    StartNext();
}

void AddingRunner::StartNext() {
    if (waiting_.empty() || stopped_) {
        busy_ = false;
        drain_.stop();
        emit Finished();
        return;
    }
    Request request = std::move(waiting_.front());
    waiting_.pop_front();
    task_.Start([this, request = std::move(request)](std::stop_token, BackgroundTask::Generation) {
        // The batch is shared with the posted closure, so a flush starts a fresh vector rather
        // than clearing one the window has yet to take.
        auto batch = std::make_shared<std::vector<ImageEntry>>();
        auto lastFlush = std::chrono::steady_clock::now();
        auto flush = [&] {
            if (batch->empty()) return;
            Post([this, batch] { rows_(std::move(*batch)); });
            batch = std::make_shared<std::vector<ImageEntry>>();
            lastFlush = std::chrono::steady_clock::now();
        };
        const RowSink sink = [&](ImageEntry entry) {
            ThrowIfStopped();
            batch->push_back(std::move(entry));
            // Example: 450 quickly found rows go as batches of 200 and 200, then the last 50 at
            // the final flush. A slow search flushes what has gathered once 50 ms have passed,
            // checked only when a row arrives.
            if (batch->size() >= kBatchRows || std::chrono::steady_clock::now() - lastFlush >= kBatchInterval) flush();
        };
        // A line is written after the rows made before it.
        const AddingLog log = [&](const std::string& line) {
            flush();
            Post([this, text = QString::fromStdString(line)] { line_(text); });
        };
        try {
            switch (request.kind) {
                case Request::Files:
                    AddFiles(sink, ToStd(request.paths), request.useExifOrientation, log);
                    break;
                case Request::Folder:
                    AddFolder(sink, request.paths.value(0).toStdString(), request.includeSubfolders,
                              request.useExifOrientation, log);
                    break;
                case Request::Drop:
                    AddDropped(sink, ToStd(request.paths), request.includeSubfolders, request.useExifOrientation, log);
                    break;
            }
        } catch (const CancelledError&) {
            // A stopped search posts nothing more, not even StartNext, so the queue does not move
            // on.
            return;
        } catch (const std::exception& e) {
            // Any other failure becomes a log line after the rows made before it, and the runner
            // still moves on to the next request.
            flush();
            Post([this, text = QString::fromStdString(e.what())] { line_(text); });
        }
        flush();
        // Through the inbox, StartNext runs on the window's thread after every row and line this
        // job posted.
        Post([this] { StartNext(); });
    });
}

}  // namespace mirovane::app
