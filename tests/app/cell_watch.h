#pragma once
// Records which cells a model told its views about (dataChanged), and
// whether it ever did so off the window's thread, where no view may be
// touched.

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <vector>

#include "app/window/main_window.h"
#include "app/workspace/thumbnail_filler.h"

namespace mirovane::testing {

class CellWatch {
public:
    explicit CellWatch(QAbstractItemModel* model) {
        QObject::connect(
            model, &QAbstractItemModel::dataChanged, &context_,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
                    offThread_ = true;
                    return;
                }
                told_.push_back({topLeft.row(), bottomRight.row(), topLeft.column(), bottomRight.column()});
            },
            Qt::DirectConnection);
    }

    bool Told(int row, int column) const {
        for (const Cells& c : told_)
            if (c.top <= row && row <= c.bottom && c.left <= column && column <= c.right) return true;
        return false;
    }
    bool ToldAnything() const { return !told_.empty(); }
    bool OffThread() const { return offThread_; }

private:
    // Rows and columns as they were when the model told of them.
    struct Cells {
        int top, bottom, left, right;
    };
    QObject context_;
    std::vector<Cells> told_;
    std::atomic<bool> offThread_{false};
};

// Stops the window's thumbnail fills and lets the last one land, so that a
// watch hears only the changes a test makes (a picture repaints its row).
inline void QuietThumbnails(app::MainWindow& w) {
    w.Thumbnails()->StopTimer();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Thumbnails()->ispopulateview(), 20000);
    QCoreApplication::processEvents();
}

}  // namespace mirovane::testing
