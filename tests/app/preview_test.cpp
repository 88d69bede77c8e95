// The preview panes, their menus, the crop pick and the full-screen window,
// driven as a user would: clicks and keys on a real grid, drags on the
// before pane, previews of real files off the window's thread.

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <atomic>
#include <thread>

#include "app/preview/full_screen_preview.h"
#include "app/preview/image_pane.h"
#include "app/preview/preview_controller.h"
#include "app/preview/preview_pane.h"
#include "app/preview/zoom_view.h"
#include "app/settings/property_model.h"
#include "app/settings/property_sheet.h"
#include "app/window/main_window.h"
#include "app/window/status_box.h"
#include "app/workspace/background_task.h"
#include "core/batch/run_driver.h"
#include "core/batch/status_log.h"
#include "core/batch/test_files.h"
#include "core/imagelist/image_list.h"
#include "core/settings/settings.h"

using namespace mirovane;
using namespace mirovane::app;

namespace {

// "r<i>.png", the file of row i (built up piece by piece: GCC 12 warns
// wrongly about a chain of + on a temporary string).
std::string RowName(int i) {
    std::string name = "r";
    name += std::to_string(i);
    name += ".png";
    return name;
}

// The parts of the main window the preview works with.
struct Harness {
    // Row i gets an image of (width + 10 * i) x height, so with the defaults row 0 is 120 x 90 and
    // row 1 is 130 x 90; the tests read these sizes back from the pane titles.
    explicit Harness(int rows, int width = 120, int height = 90) {
        qputenv("MIROVANE_CONFIG_DIR", QByteArray::fromStdString(tmp.Dir()));
        settings.SetSettingChecked("enablechangepreview", true);
        // Routes the unticking of "enablechangepreview" to the controller, the path that
        // untickingEmptiesOnlyTheAfterPane exercises.
        settings.SetPreviewDisabledObserver([this] { controller.ChangePreviewUnticked(); });
        for (int i = 0; i < rows; ++i) AddImage(RowName(i), width + 10 * i, height);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&grid);
        layout->addWidget(before);
        layout->addWidget(after);
        grid.setModel(&model);
        grid.setSelectionBehavior(QAbstractItemView::SelectRows);  // as the window's grid
        controller.AttachGrid(&grid);
        window.resize(500, 700);
        window.show();
    }
    void AddImage(const std::string& name, int width, int height) {
        testing::WriteImage(tmp.Path(name), width, height);
        ImageEntry e;
        e.Col_Filename = name;
        e.Col_NewFilename = name;
        e.Col_FilePath = tmp.Dir();
        e.Col_ActualPath = tmp.Dir();
        list.Append(e);
        QList<QStandardItem*> cells;
        // Six cells per row, each holding the file name, so the view has columns 0 to 5; the tests
        // click column 1 to preview and column 3, the orientation cell, to empty the panes.
        for (int c = 0; c < 6; ++c) cells << new QStandardItem(QString::fromStdString(name));
        model.appendRow(cells);
    }
    // Runs `action` and waits for the preview it starts to be shown.
    bool Previewed(const std::function<void()>& action) {
        // Returns false if no preview is shown within ten seconds.
        QSignalSpy shown(&controller, &PreviewController::PreviewShown);
        action();
        return shown.wait(10000);
    }
    void Click(int row, int column) {
        // Clicks the centre of the cell's visual rectangle, so the press goes through the view's
        // own hit testing and selection, as a user's click would.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(model.index(row, column)).center());
    }
    // Emitting aboutToShow by hand lets the menu update its entries without being opened, so the
    // state read is the one a user opening the menu would find.
    static bool Enabled(QMenu* menu, QAction* action) {
        emit menu->aboutToShow();
        return action->isEnabled();
    }

    // Members are built in declaration order, so the controller, declared last, gets settings,
    // list, log, both tasks and both panes already built; on destruction it goes first.
    testing::TempFolder tmp;
    Settings settings;
    ImageList list;
    StatusLog log;
    QWidget window;
    QTableView grid{&window};
    QStandardItemModel model;
    // Both panes and the full-screen window have the window as parent; the layout made in the
    // constructor places the panes below the grid.
    PreviewPane* before = new PreviewPane("Before", &window);
    PreviewPane* after = new PreviewPane("After", &window);
    FullScreenPreview fullScreen{&window};
    QThreadPool pool;
    // Preview jobs and load jobs are separate tasks that share the one pool.
    BackgroundTask previews{pool}, loads{pool};
    PreviewController controller{settings, list, log, previews, loads, before, after, &fullScreen, &window};
};

}  // namespace

class PreviewWindowTest : public QObject {
    Q_OBJECT
private slots:
    void clickPreviewsTheRowInBothPanes() {
        Harness h(2);
        QVERIFY(h.Previewed([&] { h.Click(1, 1); }));
        QCOMPARE(h.controller.crow(), 1);
        QCOMPARE(h.grid.selectionModel()->selectedRows().value(0).row(), 1);
        // Row 1 is 120 + 10 = 130 pixels wide, and the title shows the source size.
        QCOMPARE(h.before->title(), QString("Before - (130 x 90)"));
        QCOMPARE(h.after->title(), QString("After - (130 x 90)"));
        QCOMPARE(h.before->ImageSize(), QSize(130, 90));
        QVERIFY(!h.after->Image().isNull());
        QCOMPARE(h.controller.afilename(), QString("Processed r1.png"));
        QTRY_COMPARE(h.fullScreen.View()->Image().size(), QSize(130, 90));
        QCOMPARE(h.log.Lines().front(), std::string("Previewing r1.png"));

        // A click on the orientation cell only empties the panes.
        h.Click(0, 3);
        // An emptied pane keeps a trailing space in its title, unlike the untouched "Before" that
        // emptyListIgnoresClicksAndKeys expects.
        QCOMPARE(h.before->title(), QString("Before "));
        QCOMPARE(h.after->title(), QString("After "));
        QVERIFY(h.before->Image().isNull() && h.after->Image().isNull());
        QCOMPARE(h.controller.crow(), 0);
        // The orientation-cell click moved the current row to 0 but wrote no log line, so only the
        // first preview's line remains.
        QCOMPARE(h.log.Count(), size_t(1));
    }

    void emptyListIgnoresClicksAndKeys() {
        Harness h(0);
        // With no rows, neither a click on row 0 nor a Down key sets a current row or starts a
        // job.
        h.controller.CellClicked(0, 1);
        QTest::keyRelease(&h.grid, Qt::Key_Down);
        QCOMPARE(h.controller.crow(), -1);
        QVERIFY(!h.controller.Busy());
        QCOMPARE(h.before->title(), QString("Before"));
    }

    void arrowKeysStopAtBothEnds() {
        Harness h(3);
        QTest::keyRelease(&h.grid, Qt::Key_Up);  // no row yet: nothing
        QCOMPARE(h.controller.crow(), -1);
        QVERIFY(!h.controller.Busy());
        // Down with no current row previews row 0 first, then each Down moves one row.
        for (int expected : {0, 1, 2}) {
            QVERIFY(h.Previewed([&] { QTest::keyRelease(&h.grid, Qt::Key_Down); }));
            QCOMPARE(h.controller.crow(), expected);
        }
        const size_t lines = h.log.Count();
        QTest::keyRelease(&h.grid, Qt::Key_Down);  // on the last row
        QTest::keyRelease(&h.grid, Qt::Key_Left);  // other keys do nothing
        QCOMPARE(h.controller.crow(), 2);
        // Neither the Down on the last row nor the Left key wrote a log line or started a preview.
        QCOMPARE(h.log.Count(), lines);
        // Row 2 is 120 + 2 * 10 = 140 pixels wide.
        QCOMPARE(h.before->title(), QString("Before - (140 x 90)"));

        QVERIFY(h.Previewed([&] { QTest::keyRelease(&h.grid, Qt::Key_Up); }));
        QVERIFY(h.Previewed([&] { QTest::keyRelease(&h.grid, Qt::Key_Up); }));
        QCOMPARE(h.controller.crow(), 0);
        QTest::keyRelease(&h.grid, Qt::Key_Up);  // on the first row
        QCOMPARE(h.controller.crow(), 0);
        // Only the two Up keys that moved wrote lines; the Up on row 0 wrote none.
        QCOMPARE(h.log.Count(), lines + 2);
    }

    // A preview works on the row as it was clicked: deleting that row while
    // the preview runs must not give it the next row's file or orientation.
    void deleteDuringAPreviewKeepsTheClickedRow() {
        // Large images keep the preview busy while the row is deleted. Row 1 is 1610 x 1200 and
        // rotated, so a preview that read row 1 after the shift would report 1200 x 1610 instead
        // of the clicked row's 1600 x 1200.
        Harness h(2, 1600, 1200);
        h.list.SetField(1, Column::Col_Orientation, kOrientationRotate90CW);
        QSignalSpy shown(&h.controller, &PreviewController::PreviewShown);
        h.Click(0, 1);
        // The deletion goes through the list's own selection, not the grid's, so row 1 moves up to
        // row 0 while the preview of the old row 0 still runs.
        h.list.SetSelected(0, true);
        QVERIFY(h.list.DeleteCommand());
        QVERIFY(shown.wait(20000));
        QCOMPARE(h.controller.afilename(), QString("Processed r0.png"));
        QCOMPARE(h.before->title(), QString("Before - (1600 x 1200)"));
        QCOMPARE(h.after->title(), QString("After - (1600 x 1200)"));
    }

    // A preview cancelled before its job began leaves nothing running.
    void cancelledBeforeStartIsNotBusy() {
        Harness h(2, 1600, 1200);
        // Column 0 starts a preview of row 0; the orientation click on the same row at once
        // cancels it and empties the panes.
        h.Click(0, 0);
        h.Click(0, 3);  // the orientation cell: only empties the panes
        // Busy has to fall back to false even though the cancelled job may never have started.
        QTRY_VERIFY_WITH_TIMEOUT(!h.controller.Busy(), 20000);
        QVERIFY(h.before->Image().isNull() && h.after->Image().isNull());
    }

    void newestRequestWinsAQuickRun() {
        // Large enough that the previews overlap; only the last is shown.
        Harness h(6, 1600, 1200);
        QSignalSpy shown(&h.controller, &PreviewController::PreviewShown);
        // Six Down keys request rows 0 to 5 in quick succession; each request replaces the one
        // before it.
        for (int i = 0; i < 6; ++i) QTest::keyRelease(&h.grid, Qt::Key_Down);
        QTRY_VERIFY_WITH_TIMEOUT(!h.controller.Busy(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 5000);
        // The short wait gives any superseded preview time to report late, which would raise the
        // count above one.
        QTest::qWait(50);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(h.controller.crow(), 5);
        // Row 5 is 1600 + 5 * 10 = 1650 pixels wide.
        QCOMPARE(h.before->title(), QString("Before - (1650 x 1200)"));
        QCOMPARE(h.controller.afilename(), QString("Processed r5.png"));

        // The pane paints a reduced copy, yet a selection is in source pixels.
        ImagePane* picture = h.before->Picture();
        QCOMPARE(picture->ImageSize(), QSize(1650, 1200));
        // The pane holds a copy reduced to twice its width, far smaller than the 1650-pixel
        // source.
        QCOMPARE(picture->Image().width(), 2 * h.controller.PaneWidth());
        const QRect shownAt = picture->ImageRect();
        QVERIFY(shownAt.topLeft() != QPoint(0, 0));  // (0, 0) would mean the centre
        QTest::mousePress(picture, Qt::LeftButton, {}, shownAt.topLeft());
        // The release lies past the picture's bottom-right corner, yet the crop comes out as the
        // whole 1650 x 1200 from X 0, so the selection is clamped to the picture and scaled back
        // to source pixels.
        QTest::mouseRelease(picture, Qt::LeftButton, {}, shownAt.bottomRight() + QPoint(5, 5));
        h.controller.SetCropAction()->trigger();
        QCOMPARE(h.settings.SettingText("CropX"), std::string("0"));
        QCOMPARE(h.settings.SettingText("resizewidth"), std::string("1650"));
        QCOMPARE(h.settings.SettingText("resizeheight"), std::string("1200"));
    }

    void untickingEmptiesOnlyTheAfterPane() {
        Harness h(1);
        QVERIFY(h.Previewed([&] { h.Click(0, 0); }));
        h.settings.SetSettingChecked("enablechangepreview", false);
        // Unticking empties the after pane at once, without a new preview.
        QVERIFY(h.after->Image().isNull());
        QCOMPARE(h.after->title(), QString("After "));
        QVERIFY(!h.before->Image().isNull());
        h.settings.SetSettingChecked("enablechangepreview", true);  // ticking waits for the next preview
        QVERIFY(h.after->Image().isNull());

        h.settings.SetSettingChecked("enablechangepreview", false);
        QVERIFY(h.Previewed([&] { h.Click(0, 1); }));
        QVERIFY(!h.before->Image().isNull());
        QVERIFY(h.after->Image().isNull());
        // A preview made while unticked leaves the after pane empty and does not change the after
        // file name.
        QCOMPARE(h.controller.afilename(), QString("Processed r0.png"));  // kept from before
    }

    void paneMenusFollowFilesPanesAndSelection() {
        Harness h(1);
        QMenu* beforeMenu = h.controller.BeforeMenu();
        QMenu* afterMenu = h.controller.AfterMenu();
        QVERIFY(!Harness::Enabled(beforeMenu, h.controller.BeforeFullScreenAction()));
        // Crop needs a selection on the before pane, and there is none yet.
        QVERIFY(!Harness::Enabled(beforeMenu, h.controller.SetCropAction()));

        QVERIFY(h.Previewed([&] { h.Click(0, 1); }));
        QVERIFY(Harness::Enabled(beforeMenu, h.controller.BeforeFullScreenAction()));
        // After a preview, the full-screen entries open while crop stays off, because nothing has
        // been dragged.
        QVERIFY(!Harness::Enabled(beforeMenu, h.controller.SetCropAction()));
        QVERIFY(Harness::Enabled(afterMenu, h.controller.AfterFullScreenAction()));

        // The source goes away: the before entry follows the file.
        std::filesystem::rename(h.tmp.Path("r0.png"), h.tmp.Path("moved.png"));
        QVERIFY(!Harness::Enabled(beforeMenu, h.controller.BeforeFullScreenAction()));

        // A run's output that no longer exists disables the after entry; an
        // empty after pane then keeps it as it was.
        h.controller.SetAfilename(QString::fromStdString(h.tmp.Path("out/gone.jpg")));
        QVERIFY(!Harness::Enabled(afterMenu, h.controller.AfterFullScreenAction()));
        h.controller.SetAfilename("Processed r0.png");
        h.after->ClearImage();
        QVERIFY(!Harness::Enabled(afterMenu, h.controller.AfterFullScreenAction()));
    }

    void dragOnTheBeforePanePicksTheCrop() {
        Harness h(1);
        QVERIFY(h.Previewed([&] { h.Click(0, 1); }));
        // 120 x 90 shown at twice its size: pane point (2x, 2y) is pixel (x, y).
        ImagePane* picture = h.before->Picture();
        picture->setFixedSize(240, 180);
        QCOMPARE(picture->ImageRect(), QRect(0, 0, 240, 180));
        QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(40, 20));
        QTest::mouseMove(picture, QPoint(80, 40));
        // The drag from pane point (40, 20) to (119, 59) covers source pixels (20, 10) to about
        // (59.5, 29.5), which the crop stores as 40 x 20 from (20, 10).
        QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(119, 59));
        QVERIFY(Harness::Enabled(h.controller.BeforeMenu(), h.controller.SetCropAction()));

        h.controller.SetCropAction()->trigger();
        QCOMPARE(h.settings.SettingText("ResizingMethod"), std::string("By Cropping"));
        QCOMPARE(h.settings.SettingText("CropX"), std::string("20"));
        QCOMPARE(h.settings.SettingText("CropY"), std::string("10"));
        QCOMPARE(h.settings.SettingText("resizewidth"), std::string("40"));
        QCOMPARE(h.settings.SettingText("resizeheight"), std::string("20"));

        // The next preview cuts that rectangle; its new image drops the selection.
        QVERIFY(h.Previewed([&] { h.Click(0, 1); }));
        // The after pane shows the 40 x 20 cut, so the new crop settings reach the next preview.
        QCOMPARE(h.after->title(), QString("After - (40 x 20)"));
        QVERIFY(!Harness::Enabled(h.controller.BeforeMenu(), h.controller.SetCropAction()));

        // A click without a drag picks nothing.
        QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(!picture->HasSelection());
    }

    void stageErrorShowsItsTextAndLeavesTheAfterPaneEmpty() {
        Harness h(1);
        h.settings.SetSettingText("textcaption", "Hello");
        h.settings.SetSettingText("textalignment", "Top Left");
        // With the caption aligned top left, an x offset of "x1" makes the caption stage fail, and
        // its message names that setting.
        h.settings.SetSettingText("textxaxisoffset", "x1");
        QString text;
        QTimer poll;
        // The error box is modal; the timer fires inside the box's own event loop, takes its text
        // and closes it so the preview can finish.
        connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text();
                box->accept();
            }
        });
        poll.start(20);
        QVERIFY(h.Previewed([&] { h.Click(0, 1); }));
        QTRY_VERIFY(!text.isEmpty());
        QVERIFY(text.contains("textxaxisoffset"));
        QVERIFY(!h.before->Image().isNull());
        // The before pane still holds the source, while the failed stage leaves the after pane
        // empty.
        QVERIFY(h.after->Image().isNull());
        QCOMPARE(h.after->title(), QString("After "));
    }

    void gridMenuPreviewLoadsOnlyTheBeforePane() {
        Harness h(2);
        // The selection is set on the list, not on the grid, and that is the row the menu command
        // previews.
        h.list.SetSelected(1, true);
        QVERIFY(h.Previewed([&] { h.controller.PreviewSelectedFile(); }));
        QCOMPARE(h.before->title(), QString("Before - r1.png (130 x 90)"));
        // This command names the file in the before title but sets no current row and no preview
        // file name, and writes no log line.
        QCOMPARE(h.controller.crow(), -1);
        QVERIFY(h.controller.pfilename().isEmpty());
        QCOMPARE(h.log.Count(), size_t(0));
    }

    void previewDuringARunLeavesTheRunAlone() {
        Harness h(3, 200, 100);
        h.settings.SetSettingText("savefolder", h.tmp.Path("out") + "/");
        h.settings.SetSettingText("ResizingMethod", "By Percentage");
        h.settings.SetSettingText("percentage", "50");

        // The run pauses at row 1 until the preview is done.
        struct Observer : RunObserver {
            // Progress is called on the run's thread while the test thread reads these flags, so
            // both are atomic.
            std::atomic<bool> atRow1{false}, previewDone{false};
            void Progress(int position, int maximum) override {
                // Pauses only at row 1 of a run with more rows, holding the run thread until the
                // test says the preview is done.
                if (position != 1 || position == maximum) return;
                atRow1 = true;
                while (!previewDone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } observer;
        BatchRunner runner(h.settings, h.list, observer);
        // The run has its own thread, so the test thread's event loop stays free to show the
        // preview while the run waits.
        std::thread run([&] { runner.StartBatch(); });
        QTRY_VERIFY(observer.atRow1);
        // The run holds row 1's slot; a preview of row 2 with its own settings.
        QVERIFY(h.Previewed([&] { h.Click(2, 1); }));
        observer.previewDone = true;
        run.join();

        // The preview applies the 50 percent setting to row 2's 220 x 100 image, giving 110 x 50.
        QCOMPARE(h.after->title(), QString("After - (110 x 50)"));
        QCOMPARE(h.controller.afilename(), QString("Processed r2.png"));
        // After the pause the run still processes all three rows.
        QCOMPARE(runner.Pnow(), 3);
        for (int i = 0; i < 3; ++i) {
            WorkImage out;
            LoadImage(h.tmp.Path("out/" + RowName(i)), out);
            // Each output is half of row i's (200 + 10 * i) x 100 source, so the preview did not
            // disturb the run's rows.
            QCOMPARE(out.Width(), (200 + 10 * i) / 2);
            QCOMPARE(out.Height(), 50);
        }
    }

    void fullScreenWindowShowsWhatEachCommandPromises() {
        Harness h(1, 400, 300);
        FullScreenPreview& window = h.fullScreen;
        QCOMPARE(window.windowTitle(), QString("Preview"));
        // Before any command the window is hidden at this fixed default size.
        QCOMPARE(window.size(), QSize(683, 407));
        QVERIFY(!window.isVisible());

        h.settings.SetSettingText("ResizingMethod", "By Percentage");
        h.settings.SetSettingText("percentage", "50");
        QVERIFY(h.Previewed([&] { h.Click(0, 1); }));
        h.controller.AfterFullScreenAction()->trigger();
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowTitle(), QString("Previewing Processed r0.png"));
        // 400 x 300 at 50 percent gives 200 x 150, the processed picture, not the source.
        QTRY_COMPARE(window.View()->Image().size(), QSize(200, 150));  // the result at full size

        window.close();  // only hides
        QVERIFY(!window.isVisible());

        QSignalSpy loaded(&h.controller, &PreviewController::FullScreenShown);
        h.controller.BeforeFullScreenAction()->trigger();
        QVERIFY(loaded.wait(10000));
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowTitle(), QString("Previewing r0.png"));
        // The before command loads the untouched 400 x 300 source.
        QCOMPARE(window.View()->Image().size(), QSize(400, 300));

        // No new change preview: the after command shows the source it last got.
        h.controller.AfterFullScreenAction()->trigger();
        QCOMPARE(window.windowTitle(), QString("Previewing Processed r0.png"));
        QCOMPARE(window.View()->Image().size(), QSize(400, 300));

        // A source that went away: the window is not touched.
        window.close();
        std::filesystem::remove(h.tmp.Path("r0.png"));
        h.controller.BeforeFullScreenAction()->trigger();
        // The before command on a missing file still runs its job; the test waits until the job is
        // over and a little longer before checking that the window stayed hidden.
        QTRY_VERIFY(!h.controller.Busy());
        QTest::qWait(50);
        QVERIFY(!window.isVisible());
    }

    // A large JPEG opens reduced to what fills the window, then sharpens to
    // the full picture without moving what the user zoomed into.
    void fullScreenFirstPaintIsReducedThenSharpened() {
        // Only this one row exists, a JPEG large enough to be shown reduced first.
        Harness h(0);
        h.AddImage("big.jpg", 2000, 1500);
        QVERIFY(h.Previewed([&] { h.Click(0, 1); }));
        QSize firstPaint;
        // Records the picture shown at the moment the window opens, before the sharper copy
        // replaces it.
        connect(&h.controller, &PreviewController::FullScreenShown, this,
                [&] { firstPaint = h.fullScreen.View()->Image().size(); });
        QSignalSpy loaded(&h.controller, &PreviewController::FullScreenShown);
        h.controller.BeforeFullScreenAction()->trigger();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(firstPaint, QSize(1000, 750));  // 1/2: the smallest scale still filling 683 x 407
        QTRY_COMPARE(h.fullScreen.View()->Image().size(), QSize(2000, 1500));
        QCOMPARE(h.fullScreen.windowTitle(), QString("Previewing big.jpg"));

        ZoomView& view = *h.fullScreen.View();
        view.SetImage(QImage(200, 150, QImage::Format_RGB32));
        view.ZoomBy(3, QPoint(40, 30));
        const QPointF before = view.ToImage(QPoint(50, 50));
        const double zoom = view.Zoom();
        // The new picture is four times the size of the first (800 / 200), so the zoom drops to a
        // quarter and every view point maps to four times its old image point; the user's view
        // does not move.
        view.SharpenImage(QImage(800, 600, QImage::Format_RGB32));
        QCOMPARE(view.Zoom(), zoom / 4);
        QCOMPARE(view.ToImage(QPoint(50, 50)), before * 4);
    }

    void mainWindowWiresTheCropTheCheckBoxAndTheFullScreenWindow() {
        testing::TempFolder tmp;
        qputenv("MIROVANE_CONFIG_DIR", QByteArray::fromStdString(tmp.Path("config")));
        MainWindow w;
        w.show();
        QVERIFY(w.FullScreen() && !w.FullScreen()->isVisible());
        QCOMPARE(w.FullScreen()->windowTitle(), QString("Preview"));

        testing::WriteImage(tmp.Path("a.png"), 120, 90);
        ImageEntry e;
        e.Col_Filename = "a.png";
        e.Col_FilePath = tmp.Dir();
        w.list().Append(e);
        QCheckBox* tick = nullptr;
        for (QCheckBox* box : w.findChildren<QCheckBox*>())
            if (box->text() == "Enable Change Preview") tick = box;
        // Clicks only when unticked, so the setting is on whatever the stored configuration held.
        if (!tick->isChecked()) tick->click();
        QVERIFY(w.settings().SettingChecked("enablechangepreview"));

        QSignalSpy shown(w.Preview(), &PreviewController::PreviewShown);
        w.Preview()->CellClicked(0, 1);
        QVERIFY(shown.wait(10000));
        QTRY_VERIFY(w.Status()->Text().startsWith("Previewing a.png"));
        QVERIFY(!w.AfterPane()->Image().isNull());

        // A selection dragged on the before pane reaches the store and the sheet.
        ImagePane* picture = w.BeforePane()->Picture();
        picture->setFixedSize(240, 180);
        QTRY_COMPARE(picture->ImageRect(), QRect(0, 0, 240, 180));
        QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(1, 1));  // (0, 0) would mean the centre
        QTest::mouseMove(picture, QPoint(100, 100));
        // On a 240 x 180 pane showing 120 x 90, the drag from (1, 1) to (199, 99) covers source
        // pixels from 0 to about 99.5 across and 0 to about 49.5 down, which the sheet shows as
        // 100 x 50 at X 0.
        QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(199, 99));
        w.Preview()->SetCropAction()->trigger();
        // The sheet's model shows the values the crop action wrote to the settings.
        PropertyModel* sheet = w.Sheet(0)->Model();
        QCOMPARE(sheet->ValueIndex("ResizingMethod").data().toString(), QString("By Cropping"));
        QCOMPARE(sheet->ValueIndex("CropX").data().toString(), QString("0"));
        QCOMPARE(sheet->ValueIndex("resizewidth").data().toString(), QString("100"));
        QCOMPARE(sheet->ValueIndex("resizeheight").data().toString(), QString("50"));

        // Unticking the window's check box empties the after pane.
        tick->click();
        QVERIFY(!w.settings().SettingChecked("enablechangepreview"));
        // The after pane empties through the settings observer, with no further action from the
        // test.
        QTRY_VERIFY(w.AfterPane()->Image().isNull());
        QCOMPARE(w.AfterPane()->title(), QString("After "));
        QVERIFY(!w.BeforePane()->Image().isNull());
    }

    void zoomGesturesAreOneBoundedStepEach() {
        FullScreenPreview window;
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::gray);
        window.SetImage(image);
        window.ShowWith("Preview");
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ZoomView* view = window.View();
        QWidget* port = view->viewport();
        QCOMPARE(view->Zoom(), 1.0);  // fits: never enlarged to fill

        QTest::mouseClick(port, Qt::LeftButton, {}, port->rect().center());
        // A left click zooms in by one step about the clicked point.
        QCOMPARE(view->Zoom(), ZoomView::kStep);
        QWheelEvent wheel(QPointF(port->rect().center()), QPointF(port->mapToGlobal(port->rect().center())), {},
                          {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(port, &wheel);
        QCOMPARE(view->Zoom(), ZoomView::kStep * ZoomView::kStep);
        QVERIFY(view->horizontalScrollBar()->maximum() > 0);  // larger than the view: it scrolls
        // A right click zooms out by one step.
        QTest::mouseClick(port, Qt::RightButton, {}, port->rect().center());
        QCOMPARE(view->Zoom(), ZoomView::kStep);

        // Zooming out stops at the whole image; in at the largest zoom.
        for (int i = 0; i < 10; ++i) QTest::mouseClick(port, Qt::RightButton, {}, port->rect().center());
        // Ten steps out stop at 1.0, where the whole image fits; twenty steps in stop at the
        // largest zoom.
        QCOMPARE(view->Zoom(), 1.0);
        for (int i = 0; i < 20; ++i) QTest::mouseClick(port, Qt::LeftButton, {}, port->rect().center());
        QCOMPARE(view->Zoom(), ZoomView::kMaxZoom);

        // A dragged rectangle fills the view.
        window.SetImage(image);
        const QPoint from = port->rect().center() - QPoint(50, 20), to = port->rect().center() + QPoint(50, 20);
        QTest::mousePress(port, Qt::LeftButton, {}, from);
        QTest::mouseMove(port, to);
        QTest::mouseRelease(port, Qt::LeftButton, {}, to);
        // The 100 x 40 rectangle around the centre is scaled to fill the view, a zoom above 4, and
        // the view's centre stays near x = 200, the middle of the 400-pixel-wide image.
        QVERIFY(view->Zoom() > 4.0);
        QVERIFY(std::abs(view->ToImage(port->rect().center()).x() - 200) < 2);
    }
};

// Supplies main, which creates the QApplication that the widgets, timers and modal boxes in these
// tests need.
QTEST_MAIN(PreviewWindowTest)
#include "preview_test.moc"
