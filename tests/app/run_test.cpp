// Runs from the window: Start and Stop on real files, the refusals while a
// run is in progress, and the rename-only run from the same Start.

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <filesystem>

#include "app/cell_watch.h"
#include "app/large_files.h"
#include "app/list/image_grid_model.h"
#include "app/modal_answerer.h"
#include "app/settings/saving_options.h"
#include "app/window/main_window.h"
#include "app/window/status_box.h"
#include "core/batch/test_files.h"
#include "core/settings/persistence.h"
#include "core/settings/settings.h"

using mirovane::app::ImageGridModel;
using mirovane::app::MainWindow;
using mirovane::testing::ModalAnswerer;
using mirovane::testing::TempFolder;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

void WaitUntilAdded(MainWindow& w) {
    QTRY_VERIFY_WITH_TIMEOUT(!w.IsAdding(), 20000);
}

void WaitUntilAnswered(const ModalAnswerer& answers) {
    QTRY_VERIFY_WITH_TIMEOUT(answers.AllAnswered(), 60000);
}

// The window with the forty large pictures listed, sharpening on and a save
// folder chosen: ready for a run that lasts.
QStringList ListManyLargeFiles(MainWindow& w, const TempFolder& tmp) {
    const QStringList files = mirovane::testing::ManyLargeFiles(tmp);
    w.show();
    w.AddFiles(files);
    WaitUntilAdded(w);
    w.settings().SetSettingChecked("sharpen", true);
    w.Saving()->SaveFolderBox()->setEditText(Q(tmp.Dir() + "out/"));
    return files;
}

}  // namespace

class RunTest : public QObject {
    Q_OBJECT
private:
    TempFolder config_;

private slots:
    void initTestCase() { qputenv("MIROVANE_CONFIG_DIR", QByteArray::fromStdString(config_.Path().string())); }

    void startRefusedWithoutRowsOrFolder() {
        TempFolder tmp;
        mirovane::testing::WriteImage(tmp.Path("a.png"), 8, 8);
        MainWindow w;
        w.show();
        ModalAnswerer answers;
        answers.Ok();
        w.actions().start->trigger();
        WaitUntilAnswered(answers);
        QTRY_VERIFY(!w.isprocessing());

        w.AddFiles({Q(tmp.Path("a.png"))});
        WaitUntilAdded(w);
        w.Saving()->SaveFolderBox()->setEditText("   ");
        answers.Ok();
        w.actions().start->trigger();
        WaitUntilAnswered(answers);
        QCOMPARE(answers.Seen(), (QStringList{"There is No Photos to Process",
                                              "Please Select a Folder to Save the Processed Images in"}));
        QTRY_COMPARE(w.focusWidget(), w.Saving()->SelectFolderButton());
        QVERIFY(!std::filesystem::exists(tmp.Path("out")));
    }

    // A whole run: every row written, its output name back in the grid (the
    // grid hears the run's write-back from the list), the log newest first
    // with the failed row's reason under its error line and what the run did
    // on top, the bar full and the count in the message.
    void fullRun() {
        TempFolder tmp;
        mirovane::testing::WriteImage(tmp.Path("a.png"), 30, 20);
        mirovane::testing::WriteImage(tmp.Path("b.bmp"), 20, 30);
        mirovane::testing::WriteBytes(tmp.Path("broken.png"), "not a picture");
        MainWindow w;
        w.show();
        w.AddFiles({Q(tmp.Path("a.png")), Q(tmp.Path("broken.png")), Q(tmp.Path("b.bmp"))});
        WaitUntilAdded(w);
        w.settings().SetSettingText("imageformat", "JPEG");
        w.Saving()->SaveFolderBox()->setEditText(Q(tmp.Dir() + "out/"));
        mirovane::testing::QuietThumbnails(w);
        const mirovane::testing::CellWatch watch(w.GridModel());
        ModalAnswerer answers;
        answers.Ok();
        w.actions().start->trigger();
        WaitUntilAnswered(answers);
        QCOMPARE(answers.Seen(), QStringList{"Completed Processing 3 images"});
        for (int row : {0, 2}) QVERIFY(watch.Told(row, ImageGridModel::NewFilenameColumn));
        QVERIFY(!watch.OffThread());
        QVERIFY(std::filesystem::exists(tmp.Path("out/a.jpg")));
        QVERIFY(std::filesystem::exists(tmp.Path("out/b.jpg")));
        QCOMPARE(w.GridModel()->index(0, ImageGridModel::NewFilenameColumn).data().toString(), QStringLiteral("a.jpg"));
        QTRY_COMPARE(w.Status()->Text().section('\n', 0, 0),
                     QStringLiteral("2 written, 1 failed, 0 skipped (missing source)"));
        const QStringList log = w.Status()->Text().split('\n');
        QCOMPARE(log.size() > 5, true);
        QCOMPARE(log[1], QStringLiteral("Loading b.bmp"));
        // Why the row failed, after the line that says where.
        QVERIFY2(log[2].startsWith(Q(tmp.Path("broken.png") + ": damaged PNG file (")), qPrintable(log[2]));
        QCOMPARE(log.mid(3, 2), (QStringList{"Error Loading Image", "Loading a.png"}));
        // The error line stands out; the others do not.
        const QTextDocument* shown = w.Status()->LogView()->document();
        const auto colour = [&](int line) {
            return shown->findBlockByNumber(line).begin().fragment().charFormat().foreground().color();
        };
        QCOMPARE(colour(3), mirovane::app::StatusBox::ErrorColour());
        QVERIFY(colour(1) != mirovane::app::StatusBox::ErrorColour());
        QTRY_VERIFY(!w.isprocessing());
        QCOMPARE(w.ProgressBar()->value(), w.ProgressBar()->maximum());
        QVERIFY(w.actions().start->isEnabled());
    }

    // A run that would write over the pictures it reads asks once first; only
    // Yes runs it, No and Escape start nothing.
    void replacingSourcesAsksFirst_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Yes") << "Yes";
        QTest::newRow("No") << "No";
        QTest::newRow("Escape") << "Escape";
    }
    void replacingSourcesAsksFirst() {
        QFETCH(QString, answer);
        TempFolder tmp;
        const std::string a = tmp.Path("a.png"), b = tmp.Path("b.png");
        mirovane::testing::WriteImage(a, 30, 20);
        mirovane::testing::WriteImage(b, 20, 30);
        const auto inode = [](const std::string& path) {
            struct stat st {};
            ::stat(path.c_str(), &st);
            return st.st_ino;
        };
        const ino_t before = inode(a);
        MainWindow w;
        w.show();
        w.AddFiles({Q(a), Q(b)});
        WaitUntilAdded(w);
        // The pictures' own folder, names and format kept (whatever earlier windows stored).
        w.settings().SetSettingText("imageformat", "As Is");
        w.settings().SetSettingChecked("filenamechangeruse", false);
        w.Saving()->SaveFolderBox()->setEditText(Q(tmp.Dir()));
        ModalAnswerer answers;
        if (answer == "Yes")
            answers.Yes().Ok();
        else if (answer == "No")
            answers.No();
        else
            answers.Then([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
        w.Button(w.actions().start)->click();
        WaitUntilAnswered(answers);
        QTRY_VERIFY(!w.isprocessing());
        const QString question = "2 pictures would replace their own source files. Replace them?";
        if (answer == "Yes") {
            QCOMPARE(answers.Seen(), (QStringList{question, "Completed Processing 2 images"}));
            QVERIFY(inode(a) != before);  // written anew
        } else {
            QCOMPARE(answers.Seen(), QStringList{question});
            QCOMPARE(answers.Unexpected(), 0);
            QCOMPARE(inode(a), before);
            QVERIFY(!w.Status()->Text().contains("Loading"));
        }
    }

    // While a run is in progress the commands that start work or remove rows
    // are refused, the menu's Load Files still adds rows (which the run does
    // not process), and Stop ends the run before its next row.
    void duringARun() {
        TempFolder tmp;
        MainWindow w;
        const QStringList files = ListManyLargeFiles(w, tmp);
        ModalAnswerer answers;
        answers.Ok().Ok();
        w.Button(w.actions().start)->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.ProgressBar()->value() >= 1, 20000);
        QVERIFY(w.isprocessing());

        for (QAction* refused : {w.actions().start, w.actions().clearList, w.actions().zipOriginals,
                                 w.actions().printContactSheet, w.actions().deleteRow})
            QVERIFY2(!refused->isEnabled(), qPrintable(refused->text()));
        for (QAction* open : {w.actions().loadFiles, w.actions().loadFolders, w.actions().stop, w.actions().loadProfile,
                              w.actions().saveProfile, w.actions().exit})
            QVERIFY2(open->isEnabled(), qPrintable(open->text()));
        QVERIFY(!w.Button(w.actions().loadFiles)->isEnabled());
        QVERIFY(w.Button(w.actions().stop)->isEnabled());

        w.StartBatch();  // refused, whichever control issues it
        w.ClearList();
        QCOMPARE(answers.Seen(), QStringList());
        w.AddFiles({files.first()});
        WaitUntilAdded(w);
        QCOMPARE(w.list().Count(), 41);

        w.actions().stop->trigger();
        WaitUntilAnswered(answers);
        QCOMPARE(answers.Seen().size(), 2);
        QCOMPARE(answers.Seen()[0], QStringLiteral("Process Stopped"));
        const int count = answers.Seen()[1].section(' ', 2, 2).toInt();
        QVERIFY2(count >= 1 && count < 40, qPrintable(answers.Seen()[1]));
        QTRY_VERIFY(!w.isprocessing());
        // The bar shows how far the run got, and the log what it wrote.
        QTRY_VERIFY(w.Status()->Text().section('\n', 0, 0).endsWith(" written, 0 failed, 0 skipped (missing source)"));
        const int written = w.Status()->Text().section(' ', 0, 0).toInt();
        QCOMPARE(w.ProgressBar()->value(), written);
        QVERIFY(w.ProgressBar()->value() < w.ProgressBar()->maximum());
        QVERIFY(w.actions().clearList->isEnabled());
    }

    // File > Exit sets the stop request before it asks: answering No still
    // stops the running batch.
    void exitAnsweredNoStillStops() {
        TempFolder tmp;
        MainWindow w;
        ListManyLargeFiles(w, tmp);
        ModalAnswerer answers;
        answers.No().Ok().Ok();
        w.actions().start->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w.ProgressBar()->value() >= 1, 20000);
        w.actions().exit->trigger();
        WaitUntilAnswered(answers);
        QCOMPARE(answers.Seen().mid(0, 2), (QStringList{"Do You Want to Exit?", "Process Stopped"}));
    }

    // The close box during a numbered run: Yes stops the run after the row
    // it commits, as Stop does, and the settings are saved only after the run
    // wrote back its start number, so the next start numbers on from there
    // instead of replacing this run's files. No box of the stopped run shows.
    void closeBoxDuringNumberedRunStoresItsStartNumber() {
        TempFolder tmp, own;
        qputenv("MIROVANE_CONFIG_DIR", QByteArray::fromStdString(own.Path().string()));
        MainWindow w;
        ListManyLargeFiles(w, tmp);
        w.settings().SetSettingChecked("filenamechangeruse", true);
        w.settings().SetSettingChecked("restartnumberateachrun", true);
        w.settings().SetSettingText("startnumber", "1");
        ModalAnswerer answers;
        answers.Yes();
        w.actions().start->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w.ProgressBar()->value() >= 1, 20000);
        w.close();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 30000);
        QVERIFY(!w.isprocessing());
        QCOMPARE(answers.Seen(), QStringList{"Do You Want to Exit?"});

        int written = 0;
        for ([[maybe_unused]] const auto& file : std::filesystem::directory_iterator(tmp.Path("out"))) ++written;
        QVERIFY2(written >= 1 && written < 40, qPrintable(QString::number(written)));
        mirovane::Settings stored;
        QVERIFY(mirovane::RestoreFromUserStore(stored));
        QCOMPARE(stored.SettingInteger("startnumber"), 1 + written);
        qputenv("MIROVANE_CONFIG_DIR", QByteArray::fromStdString(config_.Path().string()));
    }

    // "Do Filename Change Only" makes Start copy the files under their new
    // names instead of processing them.
    void renameOnlyRun() {
        TempFolder tmp;
        mirovane::testing::WriteImage(tmp.Path("a.png"), 8, 8);
        MainWindow w;
        w.show();
        w.AddFiles({Q(tmp.Path("a.png"))});
        WaitUntilAdded(w);
        w.Saving()->CheckBox("dofilenamechangeonly")->setChecked(true);
        w.settings().SetSettingChecked("filenamechangeruse", true);
        w.settings().SetSettingText("prefix", "new_");
        w.Saving()->SaveFolderBox()->setEditText(Q(tmp.Dir() + "out/"));
        ModalAnswerer answers;
        answers.Ok();
        w.actions().start->trigger();
        WaitUntilAnswered(answers);
        QCOMPARE(answers.Seen(), QStringList{"Completed Processing 1 image"});
        QCOMPARE(mirovane::testing::ReadBytes(tmp.Path("out/new_0001.png")),
                 mirovane::testing::ReadBytes(tmp.Path("a.png")));
    }
};

QTEST_MAIN(RunTest)
#include "run_test.moc"
