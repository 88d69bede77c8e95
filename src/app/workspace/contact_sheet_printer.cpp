#include "app/workspace/contact_sheet_printer.h"

#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>
#include <algorithm>

#include "app/window/dialogs.h"
#include "core/batch/status_log.h"
#include "core/batch/zip_originals.h"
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

ContactSheetPrinter::ContactSheetPrinter(const Settings& settings, ImageList& list, StatusLog& log, QWidget* window)
    : QObject(window), settings_(settings), list_(list), log_(log), window_(window) {}

ContactSheetPrinter::~ContactSheetPrinter() {
    if (worker_.joinable()) worker_.join();
}

void ContactSheetPrinter::PrintOnDemand() {
    if (busy_) return;
    if (list_.Count() == 0) {
        Inform(window_, QString::fromUtf8(kNoPhotos));
        return;
    }
    if (worker_.joinable()) worker_.join();
    busy_ = true;
    emit BusyChanged(true);
    worker_ = std::thread([this] {
        WorkImage workpic;
        PrepareContactSheet(gallery_, list_, workpic, log_, [this](int position, int maximum) {
            QMetaObject::invokeMethod(
                this, [this, position, maximum] { emit Progress(position, maximum); }, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(this, &ContactSheetPrinter::Prepared, Qt::QueuedConnection);
    });
}

void ContactSheetPrinter::Prepared() {
    if (worker_.joinable()) worker_.join();
    Print();
    busy_ = false;
    emit BusyChanged(false);
}

void ContactSheetPrinter::Print() {
    ContactSheetLayout layout;
    try {
        layout = ContactSheetLayoutFrom(settings_);
    } catch (const std::exception& e) {
        ShowError(window_, QString::fromStdString(e.what()));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, window_);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        PrintPages(gallery_, layout, printer);
    } catch (const std::exception& e) {
        ShowError(window_, QString::fromStdString(e.what()));
        return;
    }
    log_.Add(kPrintingContactSheet);
}

long long ContactSheetPrinter::PrintPages(const ContactSheetGallery& gallery, const ContactSheetLayout& layout,
                                          QPrinter& printer) {
    const long long pages = layout.Pages(gallery.Count());
    if (pages == 0) return 0;
    const int resolution = printer.resolution();
    const QRect area = printer.pageLayout().paintRectPixels(resolution);
    const double dpi = std::min(resolution, kMaxComposeDpi);
    const int width = std::max(1, static_cast<int>(area.width() * dpi / resolution));
    const int height = std::max(1, static_cast<int>(area.height() * dpi / resolution));
    Raster page(width, height, PixelFormat::ie24RGB);

    QPainter painter;
    if (!painter.begin(&printer)) throw FileError("The printer could not be started");
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (long long p = 0; p < pages; ++p) {
        if (p > 0) printer.newPage();
        DrawContactSheetPage(gallery, layout, p, page, dpi);
        const QImage image(page.Data(), width, height, static_cast<qsizetype>(page.RowBytes()), QImage::Format_BGR888);
        painter.drawImage(QRect(0, 0, area.width(), area.height()), image);
    }
    if (!painter.end()) throw FileError("Printing the contact sheet failed");
    return pages;
}

}  // namespace mirovane::app
