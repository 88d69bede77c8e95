// The README's pictures: the main window with a list and its thumbnails,
// each property sheet, a processed image in both panes, and the full-screen
// window. Under the test run it checks that they paint; with MIROVANE_SCREENSHOTS set to a folder
// (scripts/screenshots does that) it also saves them there.

#include <QDir>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "app/list/image_grid.h"
#include "app/list/image_grid_model.h"
#include "app/window/main_window.h"
#include "app/preview/full_screen_preview.h"
#include "app/preview/preview_controller.h"
#include "app/preview/zoom_view.h"
#include "app/preview/preview_pane.h"
#include "core/imagelist/image_list.h"
#include "core/settings/persistence.h"
#include "support/temp_folder.h"

using namespace mirovane;
using namespace mirovane::app;

class Screenshots : public QObject {
    Q_OBJECT

    static void Save(QWidget* widget, const QString& name) {
        const QPixmap shot = widget->grab();
        QVERIFY(!shot.isNull());
        const QString folder = qEnvironmentVariable("MIROVANE_SCREENSHOTS");
        if (!folder.isEmpty()) QVERIFY(shot.save(QDir(folder).filePath(name)));
    }

private slots:
    // The window with a list and its thumbnails, and each property sheet.
    void listAndPropertySheets() {
        testing::TempFolder config;
        qputenv("MIROVANE_CONFIG_DIR", QByteArray::fromStdString(config.Dir()));
        MainWindow w;
        QStringList files;
        for (const char* name : {"harbour-dusk.jpg", "lighthouse.tif", "meadow.jpg", "rings.png"})
            files << QString(MIROVANE_SOURCE_DIR) + "/samples/images/" + name;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.AddFiles(files);
        QTRY_VERIFY_WITH_TIMEOUT(!w.IsAdding(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !w.GridModel()->index(3, ImageGridModel::ThumbColumn).data(Qt::DecorationRole).isNull(), 10000);
        QTest::qWait(100);
        Save(&w, "image-list.png");
        auto* tabs = w.findChild<QTabWidget*>();
        for (int sheet = 1; sheet <= 3; ++sheet) {
            tabs->setCurrentIndex(sheet);
            QTest::qWait(50);
            Save(&w, QString("property-sheet-%1.png").arg(sheet));
        }
    }

    void previewPanesAndFullScreenWindow() {
        testing::TempFolder config;
        qputenv("MIROVANE_CONFIG_DIR", QByteArray::fromStdString(config.Dir()));
        // The demo profile names its watermark from the source folder.
        QVERIFY(QDir::setCurrent(MIROVANE_SOURCE_DIR));
        MainWindow w;
        LoadSettingsProfile(w.settings(), "samples/demo-profile.xml");
        w.settings().SetSettingChecked("enablechangepreview", true);
        w.show();
        QStringList files;
        for (const char* name : {"harbour-dusk.jpg", "lighthouse.tif", "meadow.jpg", "rings.png"})
            files << QString(MIROVANE_SOURCE_DIR) + "/samples/images/" + name;
        w.AddFiles(files);
        QTRY_COMPARE_WITH_TIMEOUT(w.list().Count(), 4, 10000);
        QTRY_VERIFY(!w.IsAdding());
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QSignalSpy shown(w.Preview(), &PreviewController::PreviewShown);
        // Clicked as a user does, so the grid marks the previewed row.
        const QModelIndex first = w.GridModel()->index(0, ImageGridModel::FilenameColumn);
        QTest::mouseClick(w.Grid()->viewport(), Qt::LeftButton, {}, w.Grid()->visualRect(first).center());
        QVERIFY(shown.wait(10000));
        QVERIFY(!w.AfterPane()->Image().isNull());
        QTest::qWait(100);
        Save(&w, "preview-panes.png");

        w.Preview()->AfterFullScreenAction()->trigger();
        FullScreenPreview* window = w.FullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::mouseClick(window->View()->viewport(), Qt::LeftButton, {}, QPoint(200, 150));
        QTest::qWait(100);
        Save(window, "full-screen-preview.png");
    }
};

QTEST_MAIN(Screenshots)
#include "screenshots_test.moc"
