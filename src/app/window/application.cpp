/*
 * Sets the application name to the product name and the desktop file name before any window opens.
 */
#include "app/window/application.h"

#include <QGuiApplication>

#include "app/window/app_texts.h"

namespace mirovane::app {

void SetUpApplication() {
    QCoreApplication::setApplicationName(kProductName);
    QGuiApplication::setDesktopFileName(QStringLiteral("mirovane"));
}

}  // namespace mirovane::app
