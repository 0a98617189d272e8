// Window helpers: the file name and version text of the running program, and the system's
// menu font for the base form.
#pragma once

#include <QString>

class QFont;
class QWidget;

/// The full file name of the program that created the window (the running program).
QString ModuleFileName(const QWidget* window);

/// The program's version as "major.minor (Build release.build)", from the suite's version.
QString FileVersionString(const QWidget* window);

/// Gives `font` the point size, family and writing system of the platform's menu font.
void GetSystemMenuFont(QFont& font);
