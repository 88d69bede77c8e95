#pragma once
// Zip Originals from the window: the save dialog `zipdialog`, then the
// archive written as a background task while the progress bar moves; ending
// the program stops it and leaves no partial archive. Errors
// come back to this thread and are shown in an error box naming the path.

#include <QObject>
#include <QString>

class QWidget;

namespace mirovane {
class ImageList;
}

namespace mirovane::app {

class BackgroundTask;

class ZipCommand : public QObject {
    Q_OBJECT
public:
    ZipCommand(ImageList& list, BackgroundTask& task, QWidget* window);

    // The command: "There is No Photos" for an empty list; otherwise asks for
    // the archive and starts writing it. Nothing happens while busy.
    void Run();
    bool Busy() const { return busy_; }

signals:
    void BusyChanged(bool busy);
    // Per mille done.
    void Progress(int position, int maximum);
    // The archive was written (or nothing needed writing), or failed.
    void Done(const QString& error);

private:
    void Finished(const QString& error);

    ImageList& list_;
    BackgroundTask& task_;
    QWidget* window_;
    bool busy_ = false;
};

}  // namespace mirovane::app
