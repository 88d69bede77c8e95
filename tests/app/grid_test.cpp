// The image grid: adding by dialog, folder search and drop, the pop-up
// menu, Delete and Clear List, and the thumbnails.

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <limits>
#include <thread>

#include "app/cell_watch.h"
#include "app/list/image_grid.h"
#include "app/list/image_grid_model.h"
#include "app/window/main_window.h"
#include "app/modal_answerer.h"
#include "app/window/status_box.h"
#include "app/workspace/thumbnail_filler.h"
#include "core/batch/test_files.h"

using mirovane::ImageList;
using mirovane::app::ImageGridModel;
using mirovane::app::MainWindow;
using mirovane::testing::CellWatch;
using mirovane::testing::ModalAnswerer;
using mirovane::testing::TempFolder;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QStringList Column(const ImageList& list, mirovane::Column c) {
    QStringList values;
    for (int i = 0; i < list.Count(); ++i) values << Q(list.Field(i, c));
    return values;
}

void WaitUntilAdded(MainWindow& w) {
    QTRY_VERIFY_WITH_TIMEOUT(!w.IsAdding(), 20000);
}

void Drop(MainWindow& w, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    // As the desktop delivers it: the drag enters, then drops.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Grid()->viewport(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Grid()->viewport(), &drop);
}

void SelectRows(MainWindow& w, std::initializer_list<int> rows) {
    w.Grid()->clearSelection();
    for (int r : rows)
        w.Grid()->selectionModel()->select(w.GridModel()->index(r, 1),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace

class GridTest : public QObject {
    Q_OBJECT
private:
    TempFolder config_;
    TempFolder images_;

    // Files in a small tree: a JPEG turned by 90 degrees (tag 6), one by
    // -90 (tag 8), a PNG, a text file, and images two folders down.
    void MakeTree() {
        mirovane::testing::WriteJpegWithOrientation(images_.Path("six.jpg"), 20, 10, 6);
        mirovane::testing::WriteJpegWithOrientation(images_.Path("eight.JPG"), 20, 10, 8);
        mirovane::testing::WriteImage(images_.Path("flat.png"), 20, 10);
        mirovane::testing::WriteBytes(images_.Path("notes.txt"), "x");
        mirovane::testing::WriteImage(images_.Path("sub/deeper/low.bmp"), 8, 8);
        mirovane::testing::WriteImage(images_.Path("sub/top.gif"), 8, 8);
    }

    // Three rows added through the dialog (in the order it gives them) or
    // as chosen files in this order.
    void AddThree(MainWindow& w, bool viaDialog = false) {
        const QStringList files{Q(images_.Path("six.jpg")), Q(images_.Path("flat.png")), Q(images_.Path("eight.JPG"))};
        if (viaDialog) {
            ModalAnswerer answers;
            answers.ChooseFiles(files);
            w.actions().loadFiles->trigger();
            QCOMPARE(answers.Seen(), QStringList{"Load Picture Files"});
        } else {
            w.AddFiles(files);
        }
        WaitUntilAdded(w);
        QCOMPARE(w.list().Count(), 3);
    }

private slots:
    void initTestCase() {
        qputenv("MIROVANE_CONFIG_DIR", QByteArray::fromStdString(config_.Path().string()));
        MakeTree();
    }

    // The file dialog's rows; the EXIF rule of that way: only JPEG files,
    // only when the setting is ticked.
    void loadFiles_data() {
        QTest::addColumn<bool>("useExif");
        QTest::addColumn<QStringList>("orientations");
        QTest::addColumn<QStringList>("log");
        // orientations in the order six.jpg, flat.png, eight.JPG
        QTest::newRow("EXIF off") << false << QStringList{"As Is", "As Is", "As Is"} << QStringList{"3 Images Added"};
        QTest::newRow("EXIF on") << true << QStringList{"Rotate 90º Clockwise", "As Is", "Rotate 90º Counter-Clockwise"}
                                 << QStringList{"3 Images Added", "Checking for EXIF Orientation ..."};
    }
    void loadFiles() {
        QFETCH(bool, useExif);
        QFETCH(QStringList, orientations);
        QFETCH(QStringList, log);
        MainWindow w;
        w.settings().SetSettingChecked("useexiforientation", useExif);
        AddThree(w, true);
        const QStringList names = Column(w.list(), mirovane::Column::Col_Filename);
        const QStringList order{"six.jpg", "flat.png", "eight.JPG"};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(Q(w.list().Field(names.indexOf(order[i]), mirovane::Column::Col_Orientation)), orientations[i]);
        QCOMPARE(Column(w.list(), mirovane::Column::Col_NewFilename), names);
        QCOMPARE(Column(w.list(), mirovane::Column::Col_Caption), QStringList(3, "[UseSettings]"));
        QCOMPARE(Q(w.list().Field(1, mirovane::Column::Col_FilePath)), Q(images_.Dir()));
        QCOMPARE(w.Status()->Text(), log.join('\n'));
        QCOMPARE(w.CountLabel()->text(), QStringLiteral("Count : 3"));
        QCOMPARE(w.GridModel()->rowCount(), 3);
        QCOMPARE(w.GridModel()->index(0, ImageGridModel::NewFilenameColumn).data().toString(), names[0]);
        QVERIFY(!w.Status()->MarqueeVisible());
    }

    void loadFilesCancelledAddsNothing() {
        MainWindow w;
        ModalAnswerer answers;
        answers.Cancel();
        w.actions().loadFiles->trigger();
        QCOMPARE(answers.Seen(), QStringList{"Load Picture Files"});
        QCOMPARE(w.list().Count(), 0);
        QCOMPARE(w.Status()->Text(), QString());
    }

    // The subfolder answer decides this search and the later drop of a folder.
    void loadFoldersAndTheSubfolderAnswer_data() {
        QTest::addColumn<bool>("subfolders");
        QTest::addColumn<int>("rows");
        QTest::newRow("yes") << true << 5;
        QTest::newRow("no") << false << 3;
    }
    void loadFoldersAndTheSubfolderAnswer() {
        QFETCH(bool, subfolders);
        QFETCH(int, rows);
        MainWindow w;
        ModalAnswerer answers;
        answers.ChooseFolder(Q(images_.Dir()));
        subfolders ? answers.Yes() : answers.No();
        w.actions().loadFolders->trigger();
        WaitUntilAdded(w);
        QCOMPARE(answers.Seen(),
                 (QStringList{"Load Images From Folders", "Do You Want to Include Sub Folders in the Search?"}));
        QCOMPARE(w.list().Count(), rows);
        QCOMPARE(w.Status()->Text(), QString::number(rows) + " Images Added\nSearching for Images...");
        for (int i = 0; i < rows; ++i)
            QCOMPARE(Q(w.list().Field(i, mirovane::Column::Col_ActualPath)), Q(images_.Dir()));
        if (subfolders) {
            const int deep = Column(w.list(), mirovane::Column::Col_Filename).indexOf("low.bmp");
            QCOMPARE(Q(w.list().Field(deep, mirovane::Column::Col_FilePath)), Q(images_.Dir() + "sub/deeper/"));
        }
        Drop(w, {Q(images_.Path("sub"))});
        WaitUntilAdded(w);
        QCOMPARE(w.list().Count(), rows + (subfolders ? 2 : 1));
    }

    // A drop takes image files (any letter case) and folders, skips the rest;
    // a dropped JPEG gets its EXIF orientation even with the setting off, and
    // dropped files get no caption.
    void dropFilesAndFolders() {
        MainWindow w;
        Drop(w, {Q(images_.Path("eight.JPG")), Q(images_.Path("notes.txt")), Q(images_.Path("sub")),
                 Q(images_.Path("missing.png")), Q(images_.Path("flat.png"))});
        WaitUntilAdded(w);
        QCOMPARE(Column(w.list(), mirovane::Column::Col_Filename),
                 (QStringList{"eight.JPG", "flat.png", "top.gif", "low.bmp"}));
        QCOMPARE(Q(w.list().Field(0, mirovane::Column::Col_Orientation)),
                 QStringLiteral("Rotate 90º Counter-Clockwise"));
        QCOMPARE(Q(w.list().Field(0, mirovane::Column::Col_Caption)), QString());
        QCOMPARE(Q(w.list().Field(2, mirovane::Column::Col_Caption)), QStringLiteral("[UseSettings]"));
        QCOMPARE(Q(w.list().Field(3, mirovane::Column::Col_ActualPath)), Q(images_.Dir() + "sub/"));

        Drop(w, {Q(images_.Path("notes.txt"))});
        WaitUntilAdded(w);
        QCOMPARE(w.Status()->Text().section('\n', 0, 1), QStringLiteral("0 Images Added\nSearching for Images..."));
    }

    // Pop-up entries: "Set All Orientation to" needs rows; everything else a
    // selection. Delete is also refused during a run (see the run tests).
    void popupEnabledStates() {
        MainWindow w;
        auto states = [&w] {
            QMenu menu;
            w.BuildPopup(menu);
            QStringList enabled;
            for (QAction* a : menu.actions()) {
                const bool on =
                    a->menu() ? a->menu()->isEnabled() && a->menu()->actions().first()->isEnabled() : a->isEnabled();
                if (on) enabled << a->text();
            }
            return enabled;
        };
        QCOMPARE(states(), QStringList());
        AddThree(w);
        w.Grid()->clearSelection();
        QCOMPARE(states(), QStringList{"Set All Orientation to"});
        SelectRows(w, {1});
        QCOMPARE(states(), (QStringList{"Preview", "Delete", "Set All Orientation to", "Set Selected Orientation to",
                                        "Set All Caption to", "Set Selected Caption to"}));
    }

    // Every one of the thirty entries writes its value into the rows it names,
    // and the grid repaints those rows without being told by the window.
    void assignmentEntries() {
        MainWindow w;
        AddThree(w);
        mirovane::testing::QuietThumbnails(w);
        SelectRows(w, {0, 2});
        struct Kind {
            const QList<QAction*>* entries;
            mirovane::Column column;
            bool all;
        };
        const Kind kinds[] = {
            {&w.actions().setAllOrientation, mirovane::Column::Col_Orientation, true},
            {&w.actions().setSelectedOrientation, mirovane::Column::Col_Orientation, false},
            {&w.actions().setAllCaption, mirovane::Column::Col_Caption, true},
            {&w.actions().setSelectedCaption, mirovane::Column::Col_Caption, false},
        };
        int entries = 0;
        for (const Kind& k : kinds) {
            for (QAction* entry : *k.entries) {
                ++entries;
                for (int r = 0; r < 3; ++r) w.list().SetField(r, k.column, "before");
                const CellWatch watch(w.GridModel());
                entry->trigger();
                const QString value = entry->data().toString();
                const QStringList exif{"Rotate 90º Clockwise", "As Is", "Rotate 90º Counter-Clockwise"};
                for (int r = 0; r < 3; ++r) {
                    const bool touched = k.all || r != 1;
                    const QString expected = !touched ? QStringLiteral("before") : value == "EXIF" ? exif[r] : value;
                    QCOMPARE(Q(w.list().Field(r, k.column)), expected);
                    const int cell = k.column == mirovane::Column::Col_Caption ? ImageGridModel::CaptionColumn
                                                                               : ImageGridModel::OrientationColumn;
                    if (touched)
                        QVERIFY2(watch.Told(r, cell), qPrintable(entry->text() + " row " + QString::number(r)));
                }
                QCOMPARE(w.GridModel()->index(0, k.column == mirovane::Column::Col_Caption ? 4 : 3).data().toString(),
                         Q(w.list().Field(0, k.column)));
            }
        }
        QCOMPARE(entries, 30);
        QCOMPARE(w.actions().setAllCaption.first()->text(), QStringLiteral("None"));
    }

    // A change made on another thread reaches the grid through the event
    // loop, at the row where the changed row is by then; a row deleted
    // meanwhile is not repainted in someone else's place.
    void changeFromAnotherThread_data() {
        QTest::addColumn<int>("changed");
        QTest::addColumn<bool>("deleteFirstRow");
        QTest::addColumn<int>("shownAt");  // -1: nothing repainted
        QTest::newRow("in place") << 1 << false << 1;
        QTest::newRow("moved up") << 2 << true << 1;
        QTest::newRow("gone") << 0 << true << -1;
    }
    void changeFromAnotherThread() {
        QFETCH(int, changed);
        QFETCH(bool, deleteFirstRow);
        QFETCH(int, shownAt);
        MainWindow w;
        AddThree(w);
        mirovane::testing::QuietThumbnails(w);
        const CellWatch watch(w.GridModel());
        std::thread([&w, changed] {
            w.list().SetField(changed, mirovane::Column::Col_NewFilename, "renamed.jpg");
        }).join();
        QVERIFY(!watch.ToldAnything());
        if (deleteFirstRow) {  // without the question, whose box would run the event loop
            SelectRows(w, {0});
            QVERIFY(w.GridModel()->DeleteFirstSelected());
            QCOMPARE(w.GridModel()->rowCount(), 2);
        }
        QCoreApplication::processEvents();
        QVERIFY(!watch.OffThread());
        if (shownAt < 0) {
            QVERIFY(!watch.ToldAnything());
            return;
        }
        QVERIFY(watch.Told(shownAt, ImageGridModel::NewFilenameColumn));
        QCOMPARE(w.GridModel()->index(shownAt, ImageGridModel::NewFilenameColumn).data().toString(),
                 QStringLiteral("renamed.jpg"));
    }

    // Rows added or removed on the list itself, on either thread and beside
    // the grid's own additions, keep the grid's rows in step with the list
    // (the tester checks every announcement against the row counts).
    void rowsChangedBehindTheGrid() {
        MainWindow w;
        AddThree(w);
        mirovane::testing::QuietThumbnails(w);
        QAbstractItemModelTester tester(w.GridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        ImageGridModel* model = w.GridModel();
        auto entry = [](const std::string& name) {
            mirovane::ImageEntry e;
            e.Col_Filename = e.Col_NewFilename = name;
            return e;
        };
        std::thread other([&w, &entry] {
            for (int i = 0; i < 200; ++i) w.list().Append(entry("other" + std::to_string(i) + ".png"));
        });
        for (int batch = 0; batch < 20; ++batch) {
            std::vector<mirovane::ImageEntry> rows;
            for (int i = 0; i < 10; ++i) rows.push_back(entry("own" + std::to_string(batch * 10 + i) + ".png"));
            model->AppendRows(std::move(rows));
        }
        other.join();
        QTRY_COMPARE(model->rowCount(), 403);
        QCOMPARE(w.list().Count(), 403);

        // On the grid's own thread the grid follows at once.
        w.list().SetSelected(5, true);
        QVERIFY(w.list().DeleteCommand());
        QCOMPARE(model->rowCount(), 402);
        QVERIFY(w.list().ClearCommand());
        QCOMPARE(model->rowCount(), 0);
        w.list().Append(entry("last.png"));
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0, ImageGridModel::FilenameColumn).data().toString(), QStringLiteral("last.png"));
    }

    // Delete removes only the top-most selected row, on Yes alone; the count
    // label follows either way. Clear List empties the list and the log.
    void deleteAndClear_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void deleteAndClear() {
        QFETCH(bool, yes);
        MainWindow w;
        AddThree(w);
        SelectRows(w, {1, 2});
        ModalAnswerer answers;
        yes ? answers.Yes() : answers.No();
        w.actions().deleteRow->trigger();
        QCOMPARE(answers.Seen(), QStringList{"Do You Want to Delete this image from this list"});
        const QStringList kept =
            yes ? QStringList{"six.jpg", "eight.JPG"} : QStringList{"six.jpg", "flat.png", "eight.JPG"};
        QCOMPARE(Column(w.list(), mirovane::Column::Col_Filename), kept);
        QCOMPARE(w.CountLabel()->text(), QString("Count : %1").arg(w.list().Count()));

        w.list().SetCrow(1);
        yes ? answers.Yes() : answers.No();
        w.actions().clearList->trigger();
        QCOMPARE(answers.Seen().last(), QStringLiteral("Do You Want to Clear this list?"));
        QCOMPARE(w.list().Count(), yes ? 0 : 3);
        QCOMPARE(w.list().Crow(), yes ? -1 : 1);
        QCOMPARE(w.Status()->Text().isEmpty(), yes);
        QCOMPARE(w.CountLabel()->text(), QString("Count : %1").arg(w.list().Count()));
    }

    // The visible rows get 40-pixel pictures; a file deleted from disk loses
    // its picture at the next fill.
    void thumbnails() {
        TempFolder own;
        mirovane::testing::WriteImage(own.Path("wide.png"), 20, 10);
        mirovane::testing::WriteImage(own.Path("gone.png"), 10, 10);
        MainWindow w;
        w.show();
        w.AddFiles({Q(own.Path("wide.png")), Q(own.Path("gone.png")), Q(own.Path("never-there.png"))});
        WaitUntilAdded(w);
        auto picture = [&w](int row) {
            return w.GridModel()->index(row, ImageGridModel::ThumbColumn).data(Qt::DecorationRole).value<QPixmap>();
        };
        QTRY_VERIFY(!picture(1).isNull());
        QCOMPARE(picture(0).size(), QSize(40, 20));
        QVERIFY(w.list().Thumb(0) != nullptr);
        QVERIFY(picture(2).isNull());
        std::filesystem::remove(own.Path("gone.png"));
        QTRY_VERIFY(!w.Thumbnails()->ispopulateview());
        w.Thumbnails()->FillVisibleRows();
        QTRY_VERIFY(picture(1).isNull());
        QVERIFY(!picture(0).isNull());
    }

    // Rows a larger window shows below the last filled one get their
    // pictures without any scrolling.
    void rowsRevealedByEnlargingGetPictures() {
        TempFolder own;
        QStringList files;
        for (int i = 0; i < 40; ++i) {
            const std::string name = own.Path(QStringLiteral("p%1.png").arg(i).toStdString());
            mirovane::testing::WriteImage(name, 12, 8);
            files << Q(name);
        }
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.AddFiles(files);
        WaitUntilAdded(w);
        const int last = w.Grid()->LastVisibleRow();
        QTRY_VERIFY(w.list().Thumb(last) != nullptr);
        QTRY_VERIFY(!w.Thumbnails()->ispopulateview());
        QVERIFY(last + 5 < 40);
        QVERIFY(w.list().Thumb(last + 1) == nullptr);

        w.resize(w.width(), w.height() + 10 * ImageGridModel::kRowHeight);
        QTRY_VERIFY(w.Grid()->LastVisibleRow() >= last + 5);
        const int revealed = w.Grid()->LastVisibleRow();
        QTRY_VERIFY_WITH_TIMEOUT(w.list().Thumb(revealed) != nullptr, 5000);
        QCOMPARE(w.Grid()->FirstVisibleRow(), 0);
    }

    // Adding 2 000 files by folder search keeps the event loop turning: no
    // gap between two turns comes near a tenth of a second. A machine busy
    // with other work can hold the thread back now and then, so the best of
    // three additions counts; a call that blocks the loop (a search on the
    // window's thread, every row handled in one turn) shows in all three.
    void largeAdditionKeepsTheWindowResponsive() {
        TempFolder many;
        for (int i = 0; i < 2000; ++i)
            mirovane::testing::WriteBytes(many.Path(QStringLiteral("d%1/p%2.jpg").arg(i % 20).arg(i).toStdString()), "x");
        qint64 best = std::numeric_limits<qint64>::max();
        for (int attempt = 0; attempt < 3 && best >= 100; ++attempt) {
            MainWindow w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QTest::qWait(50);  // the first paint is not part of the addition
            QElapsedTimer clock;
            qint64 last = 0, longest = 0;
            QTimer beat;
            connect(&beat, &QTimer::timeout, this, [&] {
                const qint64 now = clock.elapsed();
                longest = std::max(longest, now - last);
                last = now;
            });
            QList<int> counts;
            connect(w.GridModel(), &QAbstractItemModel::rowsInserted, this, [&] { counts << w.list().Count(); });
            beat.start(5);
            clock.start();
            Drop(w, {Q(many.Dir())});
            WaitUntilAdded(w);
            beat.stop();
            QCOMPARE(w.list().Count(), 2000);
            QVERIFY2(counts.size() > 1, "the rows arrive in several batches");
            best = std::min(best, longest);
        }
        QVERIFY2(best < 100, qPrintable(QString("longest event-loop gap %1 ms").arg(best)));
    }
};

QTEST_MAIN(GridTest)
#include "grid_test.moc"
