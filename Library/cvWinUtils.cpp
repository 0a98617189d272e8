#include "Library/cvWinUtils.h"

#include "CorvaneVersion.h"
#include "platform/os/MachineFacts.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

QString ModuleFileName(const QWidget*) {
    // Every window of a program is made by the program itself: no plug-in modules here.
    return ProgramFilePath();
}

QString FileVersionString(const QWidget*) {
    const QStringList parts = QStringLiteral(CORVANE_VERSION_TEXT).split(u'.');
    if (parts.size() != 4)
        return QString();
    return parts[0] + "." + parts[1] + " (Build " + parts[2] + "." + parts[3] + ")";
}

void GetSystemMenuFont(QFont& font) {
    const QFont menu = QApplication::font("QMenu");
    font.setFamily(menu.family());
    if (menu.pointSizeF() > 0)
        font.setPointSizeF(menu.pointSizeF());
    else
        font.setPixelSize(menu.pixelSize());
}
