#pragma once
// Printing the contact sheet from the window: the on-demand sheet of the
// list's source files (collected as a background task while the progress bar
// moves) and the run's sheet, both through the print dialog, which also
// offers printing into a PDF file.

#include <QObject>
#include <functional>

#include "core/batch/contact_sheet.h"

class QPrinter;
class QWidget;

namespace mirovane {
class ImageList;
class Settings;
class StatusLog;
}  // namespace mirovane

namespace mirovane::app {

class BackgroundTask;

class ContactSheetPrinter : public QObject {
    Q_OBJECT
public:
    ContactSheetPrinter(const Settings& settings, ImageList& list, StatusLog& log, BackgroundTask& task,
                        QWidget* window);

    // What a run collects (emptied when a run starts); safe to feed from the
    // run's thread.
    ContactSheetGallery& Gallery() { return gallery_; }

    // The Print Contact Sheet command: "There is No Photos" for an empty
    // list; otherwise PrepareContactSheet off this thread, then Print(). The
    // rows must not move meanwhile: Busy() holds the commands that move them.
    void PrintOnDemand();
    // PrintContactSheet: the print dialog, then every page of the gallery,
    // composed and printed off this thread. "Printing Contact Sheet" is
    // logged only after printing.
    void Print();
    // From the on-demand collection until its pages are printed (or the
    // dialog is cancelled), and while a run's sheet prints.
    bool Busy() const { return busy_; }

    // Draws every page of the sheet onto `printer`, telling `progress` each
    // page done; returns the page count. Callable off the window's thread; a
    // stop through the thread's stop token ends it with CancelledError.
    using PageProgress = std::function<void(long long page, long long pages)>;
    static long long PrintPages(const ContactSheetGallery& gallery, const ContactSheetLayout& layout, QPrinter& printer,
                                const PageProgress& progress = {});

signals:
    void BusyChanged(bool busy);
    void Progress(int position, int maximum);

private:
    void SetBusy(bool busy);
    void Printed(const QString& error);

    const Settings& settings_;
    ImageList& list_;
    StatusLog& log_;
    BackgroundTask& task_;
    QWidget* window_;
    ContactSheetGallery gallery_;
    bool busy_ = false;
};

}  // namespace mirovane::app
