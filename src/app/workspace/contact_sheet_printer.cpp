/*
 * Prints a contact sheet of the list in two background stages. PrintOnDemand refuses an empty
 * list, marks the printer busy and has a job fill gallery_ through PrepareContactSheet, reporting
 * progress. On the window's thread, Print then reads the layout from the settings, shows the print
 * dialog, and starts a second job that draws every page through PrintPages. Printed clears the
 * busy state and either shows the error or adds a line to the log.
 */
#include "app/workspace/contact_sheet_printer.h"

#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "app/window/dialogs.h"
#include "app/workspace/background_task.h"
#include "core/batch/status_log.h"
#include "core/batch/zip_originals.h"
#include "core/common/cancel.h"
#include "core/common/errors.h"
#include "core/imagelist/image_list.h"
#include "core/imageops/raster/workimage.h"
#include "core/settings/settings.h"

namespace mirovane::app {

namespace {

// Pages are composed at no more than this resolution and scaled by the
// printer: enough for photographs and captions, and a page of a 1200 dpi
// printer stays a few tens of megabytes.
constexpr int kMaxComposeDpi = 300;

}  // namespace

ContactSheetPrinter::ContactSheetPrinter(const Settings& settings, ImageList& list, StatusLog& log,
                                         BackgroundTask& task, QWidget* window)
    : QObject(window), settings_(settings), list_(list), log_(log), task_(task), window_(window) {}

void ContactSheetPrinter::PrintOnDemand() {
    // A second request while one is under way is dropped.
    if (busy_) return;
    if (list_.Count() == 0) {
        Inform(window_, QString::fromUtf8(kNoPhotos));
        return;
    }
    SetBusy(true);
    task_.Start([this](std::stop_token, BackgroundTask::Generation generation) {
        WorkImage workpic;
        try {
            PrepareContactSheet(gallery_, list_, workpic, log_, [this, generation](int position, int maximum) {
                task_.Post(generation, [this, position, maximum] { emit Progress(position, maximum); });
            });
        } catch (const CancelledError&) {
            return;  // the program ends
        }
        // Posted under this job's generation, so a job replaced on the same task never opens the
        // dialog.
        task_.Post(generation, [this] { Print(); });
    });
}

void ContactSheetPrinter::SetBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    emit BusyChanged(busy);
}

void ContactSheetPrinter::Print() {
    ContactSheetLayout layout;
    try {
        layout = ContactSheetLayoutFrom(settings_);
    } catch (const std::exception& e) {
        // Each way out of Print that starts no job clears the busy state; otherwise later
        // PrintOnDemand calls would return at once.
        SetBusy(false);
        ShowError(window_, QString::fromStdString(e.what()));
        return;
    }
    // Shared with the job, because the job prints to it after Print has returned.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), window_);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (dialog.exec() != QDialog::Accepted) {
        SetBusy(false);
        return;
    }
    // The pages are composed and sent to the printer off this thread: a
    // sheet of many photos takes seconds.
    SetBusy(true);
    task_.Start([this, printer, layout](std::stop_token, BackgroundTask::Generation generation) {
        QString error;
        try {
            // Nothing feeds the gallery while it prints: the commands that would are refused.
            PrintPages(gallery_, layout, *printer, [this, generation](long long page, long long pages) {
                task_.Post(generation,
                           [this, page, pages] { emit Progress(static_cast<int>(page), static_cast<int>(pages)); });
            });
        } catch (const CancelledError&) {
            // Abort ends the print job the printer has begun instead of finishing it.
            printer->abort();
            return;  // the program ends
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
        }
        // An empty error tells Printed that printing succeeded.
        task_.Post(generation, [this, error] { Printed(error); });
    });
}

void ContactSheetPrinter::Printed(const QString& error) {
    SetBusy(false);
    if (!error.isEmpty()) {
        ShowError(window_, error);
        return;
    }
    log_.Add(kPrintingContactSheet);
}

long long ContactSheetPrinter::PrintPages(const ContactSheetGallery& gallery, const ContactSheetLayout& layout,
                                          QPrinter& printer, const PageProgress& progress) {
    // With no pages, the printer is never opened and 0 is returned.
    const long long pages = layout.Pages(gallery.Count());
    if (pages == 0) return 0;
    const int resolution = printer.resolution();
    const QRect area = printer.pageLayout().paintRectPixels(resolution);
    // Example: a 1200 dpi printer with a 9600-pixel-wide paint area composes at 300 dpi, so the
    // raster is 9600*300/1200 = 2400 pixels wide. A 150 dpi printer composes at its own
    // resolution.
    const double dpi = std::min(resolution, kMaxComposeDpi);
    // max(1, ...) keeps a tiny paint area from giving a zero-sized raster.
    const int width = std::max(1, static_cast<int>(area.width() * dpi / resolution));
    const int height = std::max(1, static_cast<int>(area.height() * dpi / resolution));
    // One raster serves every page; each page is drawn into it in turn.
    Raster page(width, height, PixelFormat::ie24RGB);

    QPainter painter;
    if (!painter.begin(&printer)) throw FileError("The printer could not be started");
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (long long p = 0; p < pages; ++p) {
        ThrowIfStopped();
        // A new page is started only between pages, because the first page is already open after
        // begin.
        if (p > 0) printer.newPage();
        DrawContactSheetPage(gallery, layout, p, page, dpi);
        // The image wraps the raster's bytes without copying, using its row stride, and drawImage
        // scales it up to the full paint area.
        const QImage image(page.Data(), width, height, static_cast<qsizetype>(page.RowBytes()), QImage::Format_BGR888);
        painter.drawImage(QRect(0, 0, area.width(), area.height()), image);
        // Progress counts pages from one, so the first call after a three-page sheet's first page
        // reports 1 of 3.
        if (progress) progress(p + 1, pages);
    }
    // A failing end is reported as an error even though every page was drawn.
    if (!painter.end()) throw FileError("Printing the contact sheet failed");
    return pages;
}

}  // namespace mirovane::app
