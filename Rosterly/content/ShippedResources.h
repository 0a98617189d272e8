// The files of what a new installation ships, compiled into the program with Qt's resource
// system (Rosterly/content/shipped, under ":/shipped/"), read by name.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

namespace corvane::content {

class ShippedResources {
public:
    /// The bytes of a shipped file. Throws Exception when the program holds no such file.
    static QByteArray File(const QString& name);
    /// A shipped file as UTF-8 text.
    static QString Text(const QString& name);
    /// A shipped JSON file. Throws Exception naming the file and the place when it does not
    /// parse.
    static QJsonDocument Json(const QString& name);
};

} // namespace corvane::content
