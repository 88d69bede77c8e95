#pragma once
// Measures how long the window's thread stays away from its event loop: a
// timer of a few milliseconds notes the longest gap between two of its
// ticks. Time the thread spent ready but waiting for a processor (a busy
// machine, not the program) is left out, as the kernel's scheduler
// statistics report it for the thread.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <fstream>

namespace mirovane::testing {

class EventLoopProbe : public QObject {
public:
    EventLoopProbe() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    }
    void Start() {
        longest_ = 0;
        clock_.start();
        waited_ = QueueWaitMs();
        timer_.start();
    }
    // The longest gap in milliseconds since Start.
    qint64 Stop() {
        Tick();
        timer_.stop();
        return longest_;
    }

private:
    // Milliseconds this thread has spent runnable but not running.
    static qint64 QueueWaitMs() {
        std::ifstream stat("/proc/thread-self/schedstat");
        long long running = 0, waiting = 0;
        if (!(stat >> running >> waiting)) return 0;
        return waiting / 1000000;
    }
    void Tick() {
        const qint64 waited = QueueWaitMs();
        longest_ = std::max(longest_, clock_.restart() - (waited - waited_));
        waited_ = waited;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 waited_ = 0;
    qint64 longest_ = 0;
};

}  // namespace mirovane::testing
