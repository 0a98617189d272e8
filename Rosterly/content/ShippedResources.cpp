/*
 * Reads files compiled into the program under ":/shipped/". File registers the resources once,
 * opens the named file and throws when it is absent. Text and Json both go through File: Text
 * decodes the bytes as UTF-8, and Json turns a parse error into an exception naming the file and
 * the character offset.
 */
#include "Rosterly/content/ShippedResources.h"

#include "platform/os/Exceptions.h"

#include <QFile>

// The shipped files are compiled into a static library, whose resources must be registered by
// hand before the first look-up.
static void registerShippedResources() {
    // The lambda runs on the first call only, because a function-local static is initialized once,
    // even with concurrent callers.
    static const bool done = [] {
        Q_INIT_RESOURCE(ShippedContent);
        return true;
    }();
    (void)done;
}

namespace corvane::content {

QByteArray ShippedResources::File(const QString& name) {
    registerShippedResources();
    QFile file(QStringLiteral(":/shipped/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The program holds no shipped file %1").arg(name));
    return file.readAll();
}

QString ShippedResources::Text(const QString& name) {
    return QString::fromUtf8(File(name));
}

QJsonDocument ShippedResources::Json(const QString& name) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(File(name), &error);
    if (error.error != QJsonParseError::NoError)
        throw Exception(QStringLiteral("The shipped file %1 is damaged at character %2: %3")
                            .arg(name)
                            .arg(error.offset)
                            .arg(error.errorString()));
    return document;
}

} // namespace corvane::content
