// The window's Zip Originals, Print Contact Sheet and Check for Updates:
// real archives, real PDF output and a real HTTP request to a local server.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/large_files.h"
#include "app/list/image_grid.h"
#include "app/modal_answerer.h"
#include "app/window/app_texts.h"
#include "app/window/main_window.h"
#include "app/window/status_box.h"
#include "app/window/update_window.h"
#include "app/workspace/contact_sheet_printer.h"
#include "app/workspace/zip_command.h"
#include "core/batch/test_files.h"
#include "core/imagelist/image_list.h"
#include "support/http_server.h"
#include "support/shell.h"

using mirovane::app::MainWindow;
using mirovane::testing::HttpServer;
using mirovane::testing::ModalAnswerer;

namespace {

// Runs a shell command and returns only its output, so archives and PDFs can be checked with
// command-line tools.
QString Shell(const QString& command) {
    return QString::fromStdString(mirovane::testing::Shell(command.toStdString()).output);
}

// QVERIFY in a void helper only returns from the helper, but a failed open is still recorded as a
// failure.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Puts a row straight into the list without AddFiles, so the file need not exist. The folder
// column ends in '/' and the name is kept separate.
void AddRow(MainWindow& w, const QString& folder, const QString& name) {
    mirovane::ImageEntry e;
    e.Col_FilePath = (folder + QLatin1Char('/')).toStdString();
    e.Col_Filename = name.toStdString();
    e.Col_ActualPath = e.Col_FilePath;
    w.list().Append(e);
}

// The window with forty large pictures listed and their contact sheet being
// collected.
void StartCollectingManyLargeFiles(MainWindow& w, const mirovane::testing::TempFolder& tmp) {
    w.show();
    w.AddFiles(mirovane::testing::ManyLargeFiles(tmp));
    QTRY_VERIFY_WITH_TIMEOUT(!w.IsAdding(), 20000);
    w.actions().printContactSheet->trigger();
    // A progress value of one or more shows the collection has begun, so callers act while it is
    // under way and not before.
    QTRY_VERIFY_WITH_TIMEOUT(w.ProgressBar()->value() >= 1, 20000);
}

}  // namespace

class CommandsTest : public QObject {
    Q_OBJECT
private:
    // Holds the settings store folder for the whole run.
    QTemporaryDir config_;
    QTemporaryDir files_;

private slots:
    void initTestCase() {
        // Set before any window exists, so a store opened at its default file lands in the
        // temporary folder.
        qputenv("MIROVANE_CONFIG_DIR", config_.path().toUtf8());
        // The update check uses any proxy the environment names; this sends requests to the local
        // test server directly.
        qputenv("no_proxy", "127.0.0.1");
    }

    void emptyListHasNoPhotos() {
        MainWindow w;
        ModalAnswerer answers;
        // One answer per command, because each command shows the same message box.
        answers.Ok().Ok();
        w.actions().zipOriginals->trigger();
        w.actions().printContactSheet->trigger();
        QTRY_VERIFY(answers.AllAnswered());
        QCOMPARE(answers.Seen(), (QStringList{"There is No Photos", "There is No Photos"}));
    }

    void zipOriginalsOffTheWindowThread() {
        MainWindow w;
        WriteFile(files_.filePath("a.jpg"), "first");
        WriteFile(files_.filePath("b.jpg"), QByteArray(50000, 'b'));
        AddRow(w, files_.path(), "a.jpg");
        AddRow(w, files_.path(), "b.jpg");
        // This file does not exist; the archive listing below shows it is left out while Done
        // still reports no error.
        AddRow(w, files_.path(), "gone.jpg");
        QStringList enabledWhileBusy;
        // Records each direct-child button still enabled at the moment the command turns busy; the
        // list must stay empty.
        connect(w.Zip(), &mirovane::app::ZipCommand::BusyChanged, this, [&](bool busy) {
            if (!busy) return;
            for (QPushButton* b : w.centralWidget()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
                if (b->isEnabled()) enabledWhileBusy << b->text();
        });
        QSignalSpy done(w.Zip(), &mirovane::app::ZipCommand::Done);
        ModalAnswerer answers;
        // The chosen name "backup" has no extension, and the archive appears as backup.zip.
        answers.ChooseFiles({files_.filePath("backup")});
        w.actions().zipOriginals->trigger();
        QVERIFY(done.wait(10000));
        QCOMPARE(answers.Seen(), QStringList{"Zip Originals In"});
        QCOMPARE(done.first().first().toString(), QString());
        QVERIFY(enabledWhileBusy.isEmpty());
        QVERIFY(w.Button(w.actions().zipOriginals)->isEnabled());

        const QString archive = files_.filePath("backup.zip");
        // The archive stores each file under its full path without the leading '/', so /t/a.jpg is
        // listed as t/a.jpg.
        const QString prefix = files_.path().mid(1) + QLatin1Char('/');
        QCOMPARE(Shell("unzip -Z1 '" + archive + "'"), prefix + "a.jpg\n" + prefix + "b.jpg\n");

        // A chosen file that is not an archive: an error box naming it, the file untouched.
        WriteFile(files_.filePath("notes.zip"), "notes");
        done.clear();
        answers.ChooseFiles({files_.filePath("notes.zip")}).Ok();
        w.actions().zipOriginals->trigger();
        QVERIFY(done.wait(10000));
        QTRY_VERIFY(answers.AllAnswered());
        // Three boxes in all: the first chooser, the second chooser and the error box.
        QCOMPARE(answers.Seen().size(), 3);
        QVERIFY2(answers.Seen().last().contains(files_.filePath("notes.zip")), qPrintable(answers.Seen().last()));
        QCOMPARE(Shell("cat '" + files_.filePath("notes.zip") + "'"), QStringLiteral("notes"));
    }

    void printContactSheetIntoAPdf() {
        MainWindow w;
        for (int i = 0; i < 31; ++i) {
            // Zero-padded names p00 to p30 sort as text in their numeric order.
            const QString name = QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0'));
            mirovane::testing::WriteImage(files_.filePath(name).toStdString(), 8, 6);
            AddRow(w, files_.path(), name);
        }
        WriteFile(files_.filePath("broken.png"), "not a picture");
        AddRow(w, files_.path(), "broken.png");
        const QString pdf = files_.filePath("sheet.pdf");
        // Builds an answer for the print dialog that types the PDF path into its "filename" field
        // and accepts, so printing goes to a file.
        auto printInto = [](const QString& file) {
            return [file](QWidget* dialog) {
                dialog->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(file);
                QMetaObject::invokeMethod(dialog, "accept");
            };
        };
        ModalAnswerer answers;
        answers.Then(printInto(pdf));
        w.actions().printContactSheet->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w.Status()->Text().startsWith("Printing Contact Sheet"), 20000);
        QCOMPARE(answers.Seen(), QStringList{"Print"});
        // The broken file is reported in the log while the readable ones are still printed.
        QVERIFY(w.Status()->Text().contains("Error Loading broken.png"));
        QTRY_VERIFY(w.Button(w.actions().printContactSheet)->isEnabled());
        const QString info = Shell("pdfinfo '" + pdf + "'");
        // Thirty-one readable pictures come out as two pages.
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+2\\n")), qPrintable(info));

        // A cancelled dialog prints and logs nothing.
        const QString before = w.Status()->Text();
        // Cancel answers the next print dialog; the log line count staying at one shows that
        // nothing was printed.
        answers.Cancel();
        w.actions().printContactSheet->trigger();
        QTRY_VERIFY(answers.AllAnswered());
        QTRY_VERIFY(w.Button(w.actions().printContactSheet)->isEnabled());
        QCOMPARE(w.Status()->Text().count("Printing Contact Sheet"), 1);
    }

    // The run's sheet: printed after the run into the chosen PDF, one entry
    // per written row; a cancelled dialog logs nothing. During a run the two
    // commands do nothing, whichever control issues them.
    void runContactSheet() {
        mirovane::testing::TempFolder tmp;
        QStringList files;
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            mirovane::testing::WriteImage(tmp.Path(name), 40, 30);
            files << QString::fromStdString(tmp.Path(name));
        }
        WriteFile(QString::fromStdString(tmp.Path("broken.png")), "not a picture");
        files << QString::fromStdString(tmp.Path("broken.png"));
        MainWindow w;
        w.AddFiles(files);
        QTRY_VERIFY_WITH_TIMEOUT(!w.IsAdding(), 20000);
        // The run writes into out/ and collects its own contact sheet, which is printed after the
        // run.
        w.settings().SetSettingChecked("enablecontactsheetprinting", true);
        w.settings().SetSettingText("savefolder", tmp.Dir() + "out/");
        const QString pdf = QString::fromStdString(tmp.Path("run.pdf"));
        // The print dialog and the completion message, in whichever order they come.
        auto answer = [pdf](bool print) {
            return [pdf, print](QWidget* m) {
                if (auto* box = qobject_cast<QMessageBox*>(m)) return box->button(QMessageBox::Ok)->click();
                if (print) m->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(pdf);
                QMetaObject::invokeMethod(m, print ? "accept" : "reject");
            };
        };
        ModalAnswerer answers;
        answers.Then(answer(true)).Then(answer(true));
        w.actions().start->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(answers.AllAnswered(), 30000);
        QTRY_VERIFY(w.Status()->Text().contains("Printing Contact Sheet"));
        QVERIFY(answers.Seen().contains("Print"));
        // The broken picture writes no row, so the sheet holds three entries and they fit on one
        // page.
        QCOMPARE(w.SheetPrinter()->Gallery().Count(), 3);
        QVERIFY(Shell("pdfinfo '" + pdf + "'").contains(QRegularExpression("Pages:\\s+1\\n")));

        // The second run rejects the dialog, and the log line count staying at one shows nothing
        // was printed.
        answers.Then(answer(false)).Then(answer(false));
        w.actions().start->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(answers.AllAnswered(), 30000);
        QTRY_VERIFY(!w.isprocessing());
        QCOMPARE(w.Status()->Text().count("Printing Contact Sheet"), 1);
    }

    // While the contact sheet is collected the commands that remove rows or
    // start another pass over them are refused however they are reached,
    // and the sheet goes on to its print dialog with every row.
    void busyCollectionRefusesCommandsThatMoveRows() {
        mirovane::testing::TempFolder tmp;
        MainWindow w;
        StartCollectingManyLargeFiles(w, tmp);
        // A selected row gives Delete something to act on, so its refusal actually tests
        // something.
        w.Grid()->selectRow(3);
        ModalAnswerer answers;
        // Answers the print dialog that appears once collection ends.
        answers.Cancel();
        QVERIFY(w.SheetPrinter()->Busy());
        // Each action must be disabled, and triggering it anyway must have no effect.
        for (QAction* refused : {w.actions().clearList, w.actions().deleteRow, w.actions().start,
                                 w.actions().zipOriginals, w.actions().printContactSheet}) {
            QVERIFY2(!refused->isEnabled(), qPrintable(refused->text()));
            refused->trigger();
        }
        // The same commands called as methods, without the actions, must also be refused.
        w.ClearList();
        w.DeleteRow();
        w.StartBatch();
        QMenu popup;
        w.BuildPopup(popup);
        // The context menu's second entry is Delete, and it is built disabled during collection.
        QVERIFY(!popup.actions().at(1)->isEnabled());  // Delete
        QTRY_VERIFY_WITH_TIMEOUT(answers.AllAnswered(), 60000);
        QCOMPARE(answers.Seen(), QStringList{"Print"});
        // No row was removed, and every row reached the sheet.
        QCOMPARE(w.list().Count(), 40);
        QCOMPARE(w.SheetPrinter()->Gallery().Count(), 40);
        QVERIFY(!w.isprocessing());
        QTRY_VERIFY(w.actions().clearList->isEnabled());
    }

    // Exit while the sheet is collected stops the collection and ends the
    // program without waiting for the rest of it.
    void exitDuringCollectionEndsIt() {
        mirovane::testing::TempFolder tmp;
        MainWindow w;
        StartCollectingManyLargeFiles(w, tmp);
        ModalAnswerer answers;
        // Yes confirms the exit question.
        answers.Yes();
        w.actions().exit->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 20000);
        QCOMPARE(answers.Seen(), QStringList{"Do You Want to Exit?"});
        // Fewer than forty entries shows the collection was cut short rather than waited out.
        QVERIFY2(w.SheetPrinter()->Gallery().Count() < 40,
                 qPrintable(QString::number(w.SheetPrinter()->Gallery().Count())));
        // Loads that were stopped are not logged as load errors.
        QVERIFY(!w.Status()->Text().contains("Error Loading"));
    }

    void checkForUpdatesAgainstALocalServer() {
        MainWindow w;
        {
            // The leading space and the CR LF in the body are trimmed before the number is read
            // and shown.
            HttpServer server({200, " 7.21\r\n"});
            qputenv("MIROVANE_UPDATE_URL", QByteArray::fromStdString(server.Url()));
            w.actions().checkForUpdates->trigger();
            mirovane::app::UpdateWindow* window = w.Updates();
            QTRY_VERIFY(window->isVisible());
            QCOMPARE(window->windowTitle(), QStringLiteral("Update Info"));
            QCOMPARE(window->Message()->text(),
                     QStringLiteral("There is a newer version v7.21 available for download"));
            QCOMPARE(window->ExeButton()->text(), QStringLiteral("EXE Installer v7.21") + mirovane::app::vertype());
            QCOMPARE(window->MsiButton()->text(), QStringLiteral("MSI Installer v7.21") + mirovane::app::vertype());
            // The installer links are built on the same site as the version address, which here is
            // the local server.
            QCOMPARE(window->exelink, QString::fromStdString(server.Url("/download/mirovane.exe")));
            QCOMPARE(window->msilink, QString::fromStdString(server.Url("/download/mirovane.msi")));
            window->hide();
        }
        // A lower version and a non-numeric page each end in one message box and no update window.
        for (const char* body : {"7.20", "<html>Not Found</html>"}) {
            HttpServer server({200, body});
            qputenv("MIROVANE_UPDATE_URL", QByteArray::fromStdString(server.Url()));
            ModalAnswerer answers;
            answers.Ok();
            w.actions().checkForUpdates->trigger();
            QTRY_VERIFY(answers.AllAnswered());
            QCOMPARE(answers.Seen(), QStringList{QString::fromUtf8(
                                         body[0] == '7' ? mirovane::kUpToDate : mirovane::kUnableToDetermineVersion)});
            QVERIFY(!w.Updates()->isVisible());
        }
        // Removes the override, so later code in the process falls back to the build's own
        // address.
        qunsetenv("MIROVANE_UPDATE_URL");
    }
};

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
