#pragma once
// The program's own fixed texts that more than one window shows.

#include <QString>

namespace mirovane::app {

inline const QString kProductName = QStringLiteral("Mirovane");
inline const QString kVersion = QStringLiteral("7.20");

// The architecture suffix of the title and the About box's version line.
inline QString vertype() {
    return sizeof(void*) == 8 ? QStringLiteral(" (64 Bit)") : QStringLiteral(" (32 Bit)");
}

// "Mirovane v7.20 (64 Bit)"
inline QString WindowTitle() {
    return kProductName + QStringLiteral(" v") + kVersion + vertype();
}

// The footer's and the About box's notice, ending with the current year.
QString NoticeText();

}  // namespace mirovane::app
