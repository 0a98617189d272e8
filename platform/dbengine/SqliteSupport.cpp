#include "platform/dbengine/SqliteSupport.h"

#include "platform/dbengine/EnxDatabaseError.h"

#include <QDateTime>
#include <QStringEncoder>
#include <QTimeZone>

namespace corvane::dbengine {

namespace {

// A date-time as the engine stores it (or as ISO text), in UTC; invalid when the text is none.
QDateTime parseDateTime(const QString& s) {
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    }
    if (!dt.isValid()) {
        dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    if (dt.isValid()) {
        dt.setTimeZone(QTimeZone::utc());
    }
    return dt;
}

// Collects one value as a QVariant, with the calls of a row builder.
struct VariantOut {
    QVariant value;
    void AddNull() { value = QVariant(); }
    void AddInt(qint64 v) { value = QVariant(qlonglong(v)); }
    void AddBool(bool v) { value = QVariant(v); }
    void AddDouble(double v) { value = QVariant(v); }
    void AddText(const char* p, int n) { value = QVariant(QString::fromUtf8(p, n)); }
    void AddBytes(const char* p, int n) { value = QVariant(QByteArray(p, n)); }
    void AddDateTime(const QDateTime& dt) { value = QVariant(dt); }
};

struct SinkOut {
    RowSink& row;
    void AddNull() { row.AddNull(); }
    void AddInt(qint64 v) { row.AddInt(v); }
    void AddBool(bool v) { row.AddBool(v); }
    void AddDouble(double v) { row.AddDouble(v); }
    void AddText(const char* p, int n) { row.AddText(p, n); }
    void AddBytes(const char* p, int n) { row.AddBytes(p, n); }
    void AddDateTime(const QDateTime& dt) { row.AddDateTime(dt.toMSecsSinceEpoch()); }
};

template <typename Out> void readColumn(sqlite3_stmt* st, int col, FieldKind kind, Out& out) {
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_NULL:
        out.AddNull();
        return;
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(st, col);
        if (kind == FieldKind::Boolean) {
            out.AddBool(v != 0);
        } else if (kind == FieldKind::Float) {
            out.AddDouble(double(v));
        } else {
            out.AddInt(v);
        }
        return;
    }
    case SQLITE_FLOAT:
        out.AddDouble(sqlite3_column_double(st, col));
        return;
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(st, col);
        out.AddBytes(static_cast<const char*>(p), sqlite3_column_bytes(st, col));
        return;
    }
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        const int n = sqlite3_column_bytes(st, col);
        if (kind == FieldKind::DateTime) {
            const QDateTime dt = parseDateTime(QString::fromUtf8(p, n));
            if (dt.isValid()) {
                out.AddDateTime(dt);
                return;
            }
        }
        if (kind == FieldKind::Blob) {
            out.AddBytes(p, n);
        } else {
            out.AddText(p, n);
        }
        return;
    }
    }
}

} // namespace

QVariant ReadValue(sqlite3_stmt* st, int column, FieldKind kind) {
    VariantOut out;
    readColumn(st, column, kind, out);
    return std::move(out.value);
}

void ReadValue(sqlite3_stmt* st, int column, FieldKind kind, RowSink& row) {
    SinkOut out{row};
    readColumn(st, column, kind, out);
}

void BindValue(sqlite3_stmt* st, int index, const QVariant& v, QByteArray* keep) {
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(st, index, v.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        sqlite3_bind_int64(st, index, v.toLongLong());
        return;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        sqlite3_bind_int64(st, index, static_cast<sqlite3_int64>(v.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(st, index, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        if (keep) {
            *keep = b;
            sqlite3_bind_blob64(st, index, keep->constData(), static_cast<sqlite3_uint64>(keep->size()),
                                SQLITE_STATIC);
            return;
        }
        sqlite3_bind_blob64(st, index, b.constData(), static_cast<sqlite3_uint64>(b.size()),
                            SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime: {
        const QByteArray t =
            v.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toUtf8();
        sqlite3_bind_text(st, index, t.constData(), t.size(), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDate: {
        const QByteArray t = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        sqlite3_bind_text(st, index, t.constData(), t.size(), SQLITE_TRANSIENT);
        return;
    }
    default: {
        // Bound with its length, so NUL characters inside the text stay part of it.
        if (keep) {
            // Encoded into the kept buffer, which keeps its room from one row to the next.
            const QString converted = v.typeId() == QMetaType::QString ? QString() : v.toString();
            const QString& text =
                v.typeId() == QMetaType::QString ? *static_cast<const QString*>(v.constData()) : converted;
            keep->resize(text.size() * 3);
            QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
            const char* end = utf8.appendToBuffer(keep->data(), text);
            keep->resize(end - keep->constData());
            sqlite3_bind_text64(st, index, keep->constData(), static_cast<sqlite3_uint64>(keep->size()),
                                SQLITE_STATIC, SQLITE_UTF8);
            return;
        }
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text64(st, index, t.constData(), static_cast<sqlite3_uint64>(t.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        return;
    }
    }
}

int ErrorCodeFor(int rc, const QString& message) {
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        return nxErrorCodes::ConstraintViolation;
    case SQLITE_AUTH:
        return nxErrorCodes::AccessDenied;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return nxErrorCodes::Busy;
    case SQLITE_READONLY:
        return nxErrorCodes::ReadOnly;
    case SQLITE_INTERRUPT:
        return nxErrorCodes::TimeOut;
    case SQLITE_ERROR:
        if (message.startsWith(QLatin1String("no such table")) ||
            message.startsWith(QLatin1String("no such index"))) {
            return nxErrorCodes::TableNotFound;
        }
        return nxErrorCodes::SqlError;
    default:
        return nxErrorCodes::General;
    }
}

} // namespace corvane::dbengine
