#pragma once
// Zip Originals from the window: the save dialog `zipdialog`, then the
// archive written on a worker thread while the progress bar moves. Errors
// come back to this thread and are shown in an error box naming the path.

#include <QObject>
#include <QString>
#include <thread>

class QWidget;

namespace mirovane {
class ImageList;
}

namespace mirovane::app {

class ZipCommand : public QObject {
    Q_OBJECT
public:
    ZipCommand(ImageList& list, QWidget* window);
    ~ZipCommand() override;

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
    QWidget* window_;
    std::thread worker_;
    bool busy_ = false;
};

}  // namespace mirovane::app
