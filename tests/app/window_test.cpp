// The window as a user meets it: window titles, the keyboard, the tab
// captions at the start size, marking rows beside the preview, and a choice
// cell holding a value from a profile.

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "app/list/image_grid.h"
#include "app/list/image_grid_model.h"
#include "app/modal_answerer.h"
#include "app/preview/full_screen_preview.h"
#include "app/preview/preview_controller.h"
#include "app/settings/property_model.h"
#include "app/settings/property_sheet.h"
#include "app/window/application.h"
#include "app/window/main_window.h"
#include "core/batch/test_files.h"
#include "core/settings/persistence.h"
#include "core/settings/settings.h"

using mirovane::app::ImageGridModel;
using mirovane::app::MainWindow;
using mirovane::app::PreviewController;
using mirovane::testing::ModalAnswerer;
using mirovane::testing::TempFolder;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The window shown and active, so that its shortcuts work.
void ShowActive(QWidget& w) {
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

QStringList Filenames(MainWindow& w) {
    QStringList names;
    for (int row = 0; row < w.list().Count(); ++row) names << Q(w.list().Field(row, mirovane::Column::Col_Filename));
    return names;
}

QList<int> SelectedRows(MainWindow& w) {
    QList<int> rows;
    for (int row = 0; row < w.list().Count(); ++row)
        if (w.list().Selected(row)) rows << row;
    return rows;
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT
private:
    TempFolder config_;
    TempFolder images_;

    // Rows r0.png .. r<n-1>.png.
    void AddRows(MainWindow& w, int n) {
        QStringList files;
        for (int i = 0; i < n; ++i) {
            const std::string name = images_.Path(QStringLiteral("r%1.png").arg(i).toStdString());
            mirovane::testing::WriteImage(name, 16 + i, 12);
            files << Q(name);
        }
        w.AddFiles(files);
        QTRY_VERIFY_WITH_TIMEOUT(!w.IsAdding(), 20000);
        QCOMPARE(w.list().Count(), n);
    }

    void ClickCell(MainWindow& w, int row, int column, Qt::KeyboardModifiers keys = {}) {
        const QRect cell = w.Grid()->visualRect(w.GridModel()->index(row, column));
        QTest::mouseClick(w.Grid()->viewport(), Qt::LeftButton, keys, cell.center());
    }

private slots:
    void initTestCase() {
        qputenv("MIROVANE_CONFIG_DIR", QByteArray::fromStdString(config_.Path().string()));
        mirovane::app::SetUpApplication();
    }

    // Each window carries exactly its own title: Qt adds the display name
    // of the application to every title when one is set.
    void titlesAreExactlyTheirOwn() {
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Mirovane"));
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));  // none set of its own
        QCoreApplication::setApplicationName(QStringLiteral("Mirovane"));

        MainWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Mirovane v7.20 (64 Bit)"));
        QCOMPARE(w.FullScreen()->windowTitle(), QStringLiteral("Preview"));
        ShowActive(w);
        ModalAnswerer answers;
        answers.Cancel().Cancel();
        w.actions().loadFiles->trigger();
        w.actions().loadFolders->trigger();
        QCOMPARE(answers.Seen(), (QStringList{"Load Picture Files", "Load Images From Folders"}));
    }

    // The shortcuts the menus show do what their entries do; Delete belongs
    // to the grid alone.
    void shortcuts_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("opens");
        QTest::newRow("Ctrl+O") << int(Qt::Key_O) << int(Qt::ControlModifier) << "Load Picture Files";
        QTest::newRow("Ctrl+Shift+O") << int(Qt::Key_O) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                      << "Load Images From Folders";
        QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << int(Qt::ControlModifier) << "Do You Want to Exit?";
    }
    void shortcuts() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, opens);
        MainWindow w;
        ShowActive(w);
        ModalAnswerer answers;
        answers.Cancel();
        QTest::keyClick(&w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(answers.Seen(), QStringList{opens});
        QVERIFY(w.isVisible());
    }

    void deleteKeyInTheGridOnly() {
        MainWindow w;
        ShowActive(w);
        AddRows(w, 2);
        ClickCell(w, 1, ImageGridModel::FilenameColumn);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Grid()));
        ModalAnswerer answers;
        answers.Yes();
        QTest::keyClick(w.Grid(), Qt::Key_Delete);
        QCOMPARE(answers.Seen(), QStringList{"Do You Want to Delete this image from this list"});
        QCOMPARE(Filenames(w), QStringList{"r0.png"});
        ShowActive(w);  // the box took the activation with it

        // In a cell's editor Delete deletes text, not the row.
        ClickCell(w, 0, ImageGridModel::CaptionColumn);
        QTest::keyClick(w.Grid(), Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && editor != w.Grid() && w.Grid()->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(answers.Seen().size(), 1);
        QCOMPARE(w.list().Count(), 1);
    }

    void escapeClosesTheFullScreenPreview() {
        MainWindow w;
        ShowActive(w);
        w.FullScreen()->ShowWith(QStringLiteral("Preview"));
        QVERIFY(QTest::qWaitForWindowActive(w.FullScreen()));
        w.FullScreen()->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(w.FullScreen()));
        QTest::keyClick(w.FullScreen(), Qt::Key_Escape);
        QTRY_VERIFY(!w.FullScreen()->isVisible());
        QVERIFY(w.isVisible());
    }

    // At the start size every tab caption is shown whole, with no scroll arrows.
    void tabCaptionsReadableAtTheStartSize() {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.size(), QSize(1136, 724));
        QTabBar* bar = w.findChild<QTabWidget*>()->tabBar();
        for (QToolButton* arrow : bar->findChildren<QToolButton*>()) QVERIFY(!arrow->isVisible());
        for (int i = 0; i < bar->count(); ++i) {
            const QString caption = bar->tabText(i).replace(QStringLiteral("&&"), QStringLiteral("&"));
            QVERIFY2(bar->tabRect(i).width() > bar->fontMetrics().horizontalAdvance(caption), qPrintable(caption));
            QVERIFY2(bar->rect().contains(bar->tabRect(i)), qPrintable(caption));
        }
    }

    // A preview leaves the rows the user marked alone: Ctrl+click adds a
    // row, and the commands on the selection act on the marked rows. Up and
    // Down move the preview from the grid, not from inside a cell's editor.
    void previewKeepsTheUsersSelection() {
        MainWindow w;
        ShowActive(w);
        AddRows(w, 4);
        PreviewController* preview = w.Preview();
        QSignalSpy shown(preview, &PreviewController::PreviewShown);
        ClickCell(w, 0, ImageGridModel::FilenameColumn);
        QVERIFY(shown.wait(10000));
        ClickCell(w, 2, ImageGridModel::FilenameColumn, Qt::ControlModifier);
        QVERIFY(shown.wait(10000));
        QCOMPARE(preview->crow(), 2);
        QCOMPARE(SelectedRows(w), (QList<int>{0, 2}));

        QAction* turn = w.actions().setSelectedOrientation.at(1);
        turn->trigger();
        const std::string turned = turn->data().toString().toStdString();
        for (int row = 0; row < 4; ++row)
            QCOMPARE(w.list().Field(row, mirovane::Column::Col_Orientation) == turned, row == 0 || row == 2);

        // Up and Down inside the orientation editor of row 2 change the choice there.
        ClickCell(w, 2, ImageGridModel::OrientationColumn);
        // A click on a marked row's cell opens its editor.
        QTRY_VERIFY(QApplication::focusWidget() != w.Grid());
        QWidget* editor = QApplication::focusWidget();
        QVERIFY(editor && editor != w.Grid() && w.Grid()->isAncestorOf(editor));
        shown.clear();
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
            QTest::keyClick(editor, key);
            QCOMPARE(preview->crow(), 2);
        }
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Grid()));

        // The grid's own Up previews the row it marks.
        QTest::keyClick(w.Grid(), Qt::Key_Up);
        QCOMPARE(preview->crow(), 1);
        QVERIFY(shown.wait(10000));
        QCOMPARE(SelectedRows(w), QList<int>{1});

        // Delete removes the first marked row, not the previewed one.
        ClickCell(w, 3, ImageGridModel::FilenameColumn, Qt::ControlModifier);
        QVERIFY(shown.wait(10000));
        QCOMPARE(SelectedRows(w), (QList<int>{1, 3}));
        ModalAnswerer answers;
        answers.Yes();
        w.actions().deleteRow->trigger();
        QCOMPARE(Filenames(w), (QStringList{"r0.png", "r2.png", "r3.png"}));
    }

    // A profile's value outside a list-only choice is shown, survives the
    // editor that focusing its cell opens, and gives way only to a pick.
    void unlistedChoiceSurvivesFocus() {
        mirovane::Settings stored;
        stored.SetSettingText("imageformat", "Radiance HDR");
        const std::string profile = images_.Path("unlisted.xml");
        mirovane::SaveSettingsProfile(stored, profile);

        MainWindow w;
        ShowActive(w);
        ModalAnswerer answers;
        answers.ChooseFiles({Q(profile)}).Ok();
        w.actions().loadProfile->trigger();
        QVERIFY(answers.AllAnswered());
        ShowActive(w);
        QCOMPARE(Q(w.settings().SettingText("imageformat")), QStringLiteral("Radiance HDR"));

        auto* tabs = w.findChild<QTabWidget*>();
        mirovane::app::PropertySheet* sheet = w.Sheet(0);
        tabs->setCurrentWidget(sheet);
        const QModelIndex cell = sheet->Model()->ValueIndex("imageformat");
        sheet->scrollTo(cell);
        QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, sheet->visualRect(cell).center());
        QTRY_VERIFY(qobject_cast<QComboBox*>(QApplication::focusWidget()));
        auto* box = qobject_cast<QComboBox*>(QApplication::focusWidget());
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->placeholderText(), QStringLiteral("Radiance HDR"));

        // Leaving the cell writes nothing.
        const QModelIndex other = sheet->Model()->ValueIndex("jpgquality");
        QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, sheet->visualRect(other).center());
        w.CommitEdits();
        QCOMPARE(Q(w.settings().SettingText("imageformat")), QStringLiteral("Radiance HDR"));

        // A pick is written.
        QTest::mouseClick(sheet->viewport(), Qt::LeftButton, {}, sheet->visualRect(cell).center());
        QTRY_VERIFY(qobject_cast<QComboBox*>(QApplication::focusWidget()));
        box = qobject_cast<QComboBox*>(QApplication::focusWidget());
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(Q(w.settings().SettingText("imageformat")), QStringLiteral("As Is"));
        answers.Yes();
        w.close();
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
