// mirovane: the desktop program. Files named on the command line (the
// desktop's "Open with") are added to the list at start.

#include <QApplication>
#include <QStringList>

#include "app/window/application.h"
#include "app/window/main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    mirovane::app::SetUpApplication();
    mirovane::app::MainWindow window;
    window.show();
    window.OpenPaths(QApplication::arguments().mid(1));
    return QApplication::exec();
}
