#pragma once
// Filling the pictures of the grid's visible rows. A timer of 800 ms looks
// whether the row count or the first visible row changed since the last
// fill (`lastcount`, `lastpos`) and fills the visible rows again. The files
// are decoded on a worker thread, which hands each picture to its row in the
// list by the row's id (a row deleted meanwhile gets none); the grid hears
// of it from the list. A newer fill, a deletion or a clearing stops the fill
// in progress at its next row.

#include <QObject>
#include <QTimer>
#include <atomic>
#include <stop_token>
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
    // Rows moved under the fill (deleted, cleared): it stops, and the next fill
    // may start at once.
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
    std::stop_source stop_;  // the running fill's
    bool ispopulateview_ = false;
};

}  // namespace mirovane::app
