#pragma once
// Filling the pictures of the grid's visible rows. A timer of 800 ms looks
// whether the row count or the first visible row changed since the last
// fill (`lastcount`, `lastpos`) and fills the visible rows again. The files
// are decoded on a worker thread; each picture comes back through the event
// loop. A newer fill, a deletion or a clearing makes the pictures still on
// their way stale: they are dropped, not shown.

#include <QObject>
#include <QTimer>
#include <atomic>
#include <thread>

namespace mirovane::app {

class ImageGrid;

class ThumbnailFiller : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 800;

    ThumbnailFiller(ImageGrid* grid, QObject* parent = nullptr);
    ~ThumbnailFiller() override;

    void StartTimer() { timer_.start(); }
    void StopTimer() { timer_.stop(); }
    bool TimerActive() const { return timer_.isActive(); }

    // Makes the pictures of the visible rows again.
    void FillVisibleRows();
    // Rows moved under the fill (deleted, cleared): what it still brings is stale.
    void Invalidate();
    bool ispopulateview() const { return ispopulateview_; }

signals:
    // A fill has put all its pictures in place.
    void Filled();

private:
    void Tick();
    void JoinWorker();

    ImageGrid* grid_;
    QTimer timer_;
    std::thread worker_;
    std::atomic<unsigned> generation_{0};
    bool ispopulateview_ = false;
};

}  // namespace mirovane::app
