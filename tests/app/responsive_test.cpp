// The window's thread never waits for long work: thumbnails of large JPEG
// 2000 photographs and a printed sheet of many photos leave its event loop
// turning.

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "app/event_loop_probe.h"
#include "app/large_files.h"
#include "app/modal_answerer.h"
#include "app/window/main_window.h"
#include "app/window/status_box.h"
#include "app/workspace/contact_sheet_printer.h"
#include "app/workspace/thumbnail_filler.h"
#include "core/batch/test_files.h"

using mirovane::app::MainWindow;
using mirovane::app::ThumbnailFiller;
using mirovane::testing::Copies;
using mirovane::testing::EventLoopProbe;
using mirovane::testing::ModalAnswerer;
using mirovane::testing::TempFolder;

namespace {

// The longest the window's thread may be away from its event loop.
constexpr qint64 kLongestGapMs = 100;

}  // namespace

class ResponsiveTest : public QObject {
    Q_OBJECT
private:
    TempFolder config_;

private slots:
    void initTestCase() { qputenv("MIROVANE_CONFIG_DIR", QByteArray::fromStdString(config_.Path().string())); }

    // Clearing the list while 13-megapixel JPEG 2000 thumbnails are made and
    // adding the pictures again: the new fill supersedes the old one and
    // nobody waits for its decode.
    void thumbnailsOfLargeJpeg2000() {
        TempFolder tmp;
        const QStringList files = Copies(tmp, ".jp2", 4256, 3192, 6);
        MainWindow w;
        w.show();
        QSignalSpy filled(w.Thumbnails(), &ThumbnailFiller::Filled);
        w.AddFiles(files);
        QTRY_VERIFY_WITH_TIMEOUT(!w.IsAdding(), 20000);
        QTRY_VERIFY(w.Thumbnails()->ispopulateview());

        EventLoopProbe probe;
        ModalAnswerer answers;
        answers.Then([&](QWidget* box) {
            probe.Start();
            QMetaObject::invokeMethod(
                box, [box] { qobject_cast<QDialog*>(box)->done(QMessageBox::Yes); }, Qt::QueuedConnection);
        });
        w.actions().clearList->trigger();
        QCOMPARE(w.list().Count(), 0);
        w.AddFiles(files);
        QTRY_VERIFY_WITH_TIMEOUT(!w.IsAdding(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(filled.count() >= 1 && !w.Thumbnails()->ispopulateview(), 120000);
        const qint64 gap = probe.Stop();
        QVERIFY2(gap <= kLongestGapMs, qPrintable(QString("the window waited %1 ms").arg(gap)));
        QVERIFY(w.list().Thumb(0));
    }

    // A sheet of 64 photos: collected and composed page by page off the
    // window's thread, printed into a PDF file.
    void printingASheetOf64Photos() {
        TempFolder tmp;
        const QStringList files = Copies(tmp, ".png", 1200, 900, 64);
        MainWindow w;
        w.show();
        w.AddFiles(files);
        QTRY_VERIFY_WITH_TIMEOUT(!w.IsAdding(), 20000);
        const QString pdf = QString::fromStdString(tmp.Path("sheet.pdf"));
        EventLoopProbe probe;
        ModalAnswerer answers;
        answers.Then([&](QWidget* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(pdf);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            probe.Start();
        });
        w.actions().printContactSheet->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w.Status()->Text().startsWith("Printing Contact Sheet"), 120000);
        const qint64 gap = probe.Stop();
        QVERIFY2(gap <= kLongestGapMs, qPrintable(QString("the window waited %1 ms").arg(gap)));
        QVERIFY(std::filesystem::file_size(pdf.toStdString()) > 0);
        QTRY_VERIFY(!w.SheetPrinter()->Busy());
    }
};

QTEST_MAIN(ResponsiveTest)
#include "responsive_test.moc"
