#pragma once
// Filling the pictures of the grid's visible rows. A timer of 800 ms looks
// whether the row count or the first visible row changed since the last
// fill (`lastcount`, `lastpos`), or whether the grid now shows rows below
// the last one filled, and fills the visible rows again. The files are
// decoded as a background task on every core, the top rows first, which
// hands each picture to its row in the list by the row's id as soon as it
// is made (a row deleted meanwhile gets none); the grid hears of it from
// the list. A newer fill, a deletion or a clearing stops the fill
// in progress where it is, even inside a decode, and the window never waits
// for it.

#include <QObject>
#include <QTimer>

namespace mirovane::app {

class BackgroundTask;
class ImageGrid;

class ThumbnailFiller : public QObject {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 800;

    ThumbnailFiller(ImageGrid* grid, BackgroundTask& task, QObject* parent = nullptr);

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

    ImageGrid* grid_;
    BackgroundTask& task_;
    QTimer timer_;
    bool ispopulateview_ = false;
};

}  // namespace mirovane::app
