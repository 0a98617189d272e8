/*
 * Converts between a column's declared SQL type text and a FieldKind, in both directions. The
 * conversion is not always reversible: "TEXT" reads as Memo but is written back as "CLOB", and a
 * String of size 0 is written as "VARCHAR(255)".
 */
#include "platform/dbengine/SqlTypes.h"

#include <QRegularExpression>

namespace corvane::dbengine {

FieldKind KindOfDeclaredType(const QString& declaredType, int* size) {
    // The size out-parameter may be null. When given, it is reset to 0 so that every result except
    // a sized string reports 0.
    if (size) {
        *size = 0;
    }
    const QString t = declaredType.trimmed().toUpper();
    // Only a whole sized form matches, with spaces allowed inside, e.g. "varchar ( 40 )" gives
    // String with size 40. A bare "VARCHAR" fails here and is read as Memo further down.
    static const QRegularExpression sized(
        QStringLiteral("^(VARCHAR|CHAR|CHARACTER VARYING|NVARCHAR)\\s*\\(\\s*(\\d+)\\s*\\)$"));
    const auto m = sized.match(t);
    if (m.hasMatch()) {
        if (size) {
            *size = m.captured(2).toInt();
        }
        return FieldKind::String;
    }
    if (t == QLatin1String("SMALLINT") || t == QLatin1String("TINYINT")) {
        return FieldKind::SmallInt;
    }
    if (t == QLatin1String("INTEGER") || t == QLatin1String("INT") || t == QLatin1String("BIGINT")) {
        return FieldKind::Integer;
    }
    if (t == QLatin1String("BOOLEAN") || t == QLatin1String("BOOL")) {
        return FieldKind::Boolean;
    }
    // The prefix tests make "NUMERIC(10,2)" and "DECIMAL" followed by anything read as Float.
    if (t == QLatin1String("DOUBLE") || t == QLatin1String("FLOAT") || t == QLatin1String("REAL") ||
        t == QLatin1String("DOUBLE PRECISION") || t.startsWith(QLatin1String("NUMERIC")) ||
        t.startsWith(QLatin1String("DECIMAL")) || t == QLatin1String("MONEY")) {
        return FieldKind::Float;
    }
    if (t == QLatin1String("CLOB") || t == QLatin1String("TEXT") || t == QLatin1String("MEMO") ||
        t == QLatin1String("VARCHAR") || t == QLatin1String("NCLOB")) {
        return FieldKind::Memo;
    }
    if (t == QLatin1String("BLOB")) {
        return FieldKind::Blob;
    }
    if (t == QLatin1String("DATETIME") || t == QLatin1String("TIMESTAMP") || t == QLatin1String("DATE")) {
        return FieldKind::DateTime;
    }
    return FieldKind::Unknown;
}

QString DeclaredTypeOf(FieldKind kind, int size) {
    switch (kind) {
    case FieldKind::String:
        // A size of zero or less falls back to 255.
        return QStringLiteral("VARCHAR(%1)").arg(size > 0 ? size : 255);
    case FieldKind::SmallInt:
        return QStringLiteral("SMALLINT");
    case FieldKind::Integer:
        return QStringLiteral("INTEGER");
    case FieldKind::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldKind::Float:
        return QStringLiteral("DOUBLE");
    case FieldKind::Memo:
        return QStringLiteral("CLOB");
    case FieldKind::Blob:
        return QStringLiteral("BLOB");
    case FieldKind::DateTime:
        return QStringLiteral("DATETIME");
    case FieldKind::AutoInc:
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    // Unknown, and any kind not listed, give an empty string.
    default:
        return QString();
    }
}

} // namespace corvane::dbengine
