#include "platform/dbengine/TextCollationStamp.h"

#include "platform/dbengine/EnxDatabaseError.h"
#include "platform/dbengine/Schema.h"
#include "platform/dbengine/SqlFunctions.h"

#include <sqlite3.h>

#include <QStringList>

namespace corvane::dbengine {

namespace {

constexpr const char* kStampName = "TextCollation";

QString quoted(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

void exec(sqlite3* db, const QString& sql, const QString& what) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        throw EnxDatabaseError(QStringLiteral("%1: %2").arg(what, message), nxErrorCodes::General);
    }
}

bool hasIndex(sqlite3* db, const QString& name) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM main.sqlite_schema WHERE type = 'index' AND name = ?1", -1, &st,
                           nullptr) != SQLITE_OK) {
        return false;
    }
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

// True when the file needs nothing: its stamp is this machine's identity of the stamped locale
// and a contact database has every sort index.
bool upToDate(sqlite3* db, bool contactDatabase) {
    const QString stamp = TextCollationStamp::Stored(db);
    if (stamp.isEmpty() || stamp != TextCollationIdentity(TextCollationStamp::LocaleOf(stamp))) {
        return false;
    }
    if (contactDatabase) {
        for (const QString& index : Schema::SortIndexes()) {
            if (!hasIndex(db, index)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

QString TextCollationStamp::Stored(sqlite3* db, const QString& schema) {
    const QByteArray sql =
        QStringLiteral("SELECT Value FROM %1.cvx_EngineInfo WHERE Name = ?1").arg(quoted(schema)).toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return {}; // no such table: a file made before stamps
    }
    sqlite3_bind_text(st, 1, kStampName, -1, SQLITE_STATIC);
    QString value;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0)) {
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                  sqlite3_column_bytes(st, 0));
    }
    sqlite3_finalize(st);
    return value;
}

QString TextCollationStamp::LocaleOf(const QString& stamp) {
    const QStringList parts = stamp.split(QLatin1Char(';'));
    return parts.size() >= 3 ? parts.at(1) : QString();
}

void TextCollationStamp::UseStoredCollation(sqlite3* db) {
    const QString locale = LocaleOf(Stored(db));
    if (!locale.isEmpty()) {
        RegisterTextCollation(db, locale);
    }
}

void TextCollationStamp::Write(sqlite3* db, const QString& localeName) {
    exec(db, Schema::EngineInfoSql(), QStringLiteral("The collation stamp could not be written"));
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO main.cvx_EngineInfo (Name, Value) VALUES (?1, ?2)", -1,
                           &st, nullptr) != SQLITE_OK) {
        throw EnxDatabaseError(QStringLiteral("The collation stamp could not be written: %1")
                                   .arg(QString::fromUtf8(sqlite3_errmsg(db))),
                               nxErrorCodes::General);
    }
    const QByteArray value = TextCollationIdentity(localeName).toUtf8();
    sqlite3_bind_text(st, 1, kStampName, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        throw EnxDatabaseError(QStringLiteral("The collation stamp could not be written: %1")
                                   .arg(QString::fromUtf8(sqlite3_errmsg(db))),
                               nxErrorCodes::General);
    }
}

void TextCollationStamp::Upgrade(const QString& path, bool contactDatabase) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        throw EnxDatabaseError(QStringLiteral("The database %1 could not be opened: %2").arg(path, message),
                               nxErrorCodes::General);
    }
    struct Closer {
        sqlite3* db;
        ~Closer() { sqlite3_close_v2(db); }
    } closer{db};
    sqlite3_busy_timeout(db, 30000);
    RegisterSqlFunctions(db);
    UseStoredCollation(db);
    if (upToDate(db, contactDatabase)) {
        return;
    }
    const QString what = QStringLiteral("The database %1 could not be upgraded").arg(path);
    exec(db, QStringLiteral("BEGIN IMMEDIATE"), what);
    try {
        // Another process may have done it while this one waited for the lock.
        if (upToDate(db, contactDatabase)) {
            exec(db, QStringLiteral("COMMIT"), what);
            return;
        }
        const QString stamp = Stored(db);
        // A file without a stamp has no index in cv_text yet: it takes this process's locale.
        const QString locale = stamp.isEmpty() ? TextCollationLocale() : LocaleOf(stamp);
        RegisterTextCollation(db, locale);
        if (!stamp.isEmpty() && stamp != TextCollationIdentity(locale)) {
            exec(db, QStringLiteral("REINDEX cv_text"), what);
        }
        if (contactDatabase) {
            exec(db, Schema::SortIndexesSql(), what);
        }
        Write(db, locale);
        exec(db, QStringLiteral("COMMIT"), what);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace corvane::dbengine
