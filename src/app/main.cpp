// mirovane: the desktop program. Files named on the command line (the
// desktop's "Open with") are added to the list at start; --help and
// --version print and exit without opening the window.

#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>

#include "app/window/app_texts.h"
#include "app/window/application.h"
#include "app/window/main_window.h"
#include "core/codecs/image_formats.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    mirovane::app::SetUpApplication();
    QApplication::setApplicationVersion(mirovane::app::kVersion);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Batch image processor: resizes, turns, captions, watermarks, converts and renames pictures (") +
        QString::fromStdString(mirovane::ImageFormatNames()) +
        QStringLiteral(").\nmirovane-batch runs the same processing without a window."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("files"),
                                 QStringLiteral("Pictures and folders to add to the list at start."),
                                 QStringLiteral("[FILE|FOLDER...]"));
    parser.process(app);

    mirovane::app::MainWindow window;
    window.show();
    window.OpenPaths(parser.positionalArguments());
    return QApplication::exec();
}
