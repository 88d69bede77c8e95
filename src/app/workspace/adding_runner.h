#pragma once
// Adding images off the window's thread: the folder search and the EXIF
// look-ups of the three ways of adding run as a background task, and the made
// rows come back to the window in batches through the event loop, so that
// a large addition never blocks the window and the count grows visibly.
// Additions asked for while one runs wait their turn.

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "core/imagelist/image_list.h"

namespace mirovane::app {

class BackgroundTask;

class AddingRunner : public QObject {
    Q_OBJECT
public:
    struct Request {
        enum Kind { Files, Folder, Drop } kind = Files;
        QStringList paths;  // the chosen files, the folder, or the dropped paths
        bool includeSubfolders = true;
        bool useExifOrientation = false;
    };
    using RowsHandler = std::function<void(std::vector<ImageEntry> rows)>;
    using LineHandler = std::function<void(const QString& line)>;

    explicit AddingRunner(BackgroundTask& task);

    // Where the made rows and the log lines go: called on the window's
    // thread, in order.
    void SetHandlers(RowsHandler rows, LineHandler line);
    void Submit(Request request);
    bool Busy() const { return busy_; }
    // The program ends: the search stops where it is and nothing waiting starts.
    void Stop();

signals:
    // The first waiting addition starts / the last one has ended.
    void Started();
    void Finished();

private:
    void StartNext();
    // From the worker: `call` is to run on the window's thread, in order.
    void Post(std::function<void()> call);
    // Runs what the worker handed over for a short while, then lets the
    // window's other events in.
    void Drain();

    RowsHandler rows_;
    LineHandler line_;
    std::deque<Request> waiting_;
    BackgroundTask& task_;
    bool stopped_ = false;
    std::mutex inboxMutex_;
    std::deque<std::function<void()>> inbox_;
    QTimer drain_;
    bool busy_ = false;
};

}  // namespace mirovane::app
