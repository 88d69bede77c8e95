#pragma once
// Measures how long the window's thread leaves its event loop: a timer of a
// few milliseconds notes the longest gap between two of its ticks.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace mirovane::testing {

class EventLoopProbe : public QObject {
public:
    EventLoopProbe() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { longest_ = std::max(longest_, clock_.restart()); });
    }
    void Start() {
        longest_ = 0;
        clock_.start();
        timer_.start();
    }
    // The longest gap in milliseconds since Start.
    qint64 Stop() {
        timer_.stop();
        return std::max(longest_, clock_.elapsed());
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

}  // namespace mirovane::testing
