#include "platform/dbengine/ShippedContents.h"

#include "platform/dbengine/EnxDatabaseError.h"

#include <sqlite3.h>

#include <QStringList>

namespace corvane::dbengine {

namespace {

QString quotedName(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

[[noreturn]] void fail(sqlite3* db, const QString& what) {
    throw EnxDatabaseError(QStringLiteral("The shipped contents could not be written (%1): %2")
                               .arg(what, QString::fromUtf8(sqlite3_errmsg(db))),
                           nxErrorCodes::General);
}

// Inserts a table's rows through one prepared statement.
class Inserter {
public:
    Inserter(sqlite3* db, const ShippedTable& table) : db_(db), table_(table.Name) {
        QStringList columns;
        QStringList places;
        for (int i = 0; i < table.Columns.size(); ++i) {
            columns << quotedName(table.Columns[i]);
            places << QStringLiteral("?%1").arg(i + 1);
        }
        const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(quotedName(table.Name), columns.join(QStringLiteral(", ")),
                                        places.join(QStringLiteral(", ")))
                                   .toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st_, nullptr) != SQLITE_OK)
            fail(db_, table_);
        columns_ = int(table.Columns.size());
    }
    ~Inserter() { sqlite3_finalize(st_); }
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;

    void row(const QVariantList& values) {
        if (values.size() != columns_)
            throw EnxDatabaseError(QStringLiteral("The shipped contents could not be written (%1): a row "
                                                  "has %2 values for %3 columns")
                                       .arg(table_)
                                       .arg(values.size())
                                       .arg(columns_),
                                   nxErrorCodes::General);
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            if (!v.isValid() || v.isNull()) {
                sqlite3_bind_null(st_, i + 1);
            } else if (v.typeId() == QMetaType::Bool) {
                sqlite3_bind_int(st_, i + 1, v.toBool() ? 1 : 0);
            } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
                sqlite3_bind_int64(st_, i + 1, v.toLongLong());
            } else if (v.typeId() == QMetaType::Double) {
                sqlite3_bind_double(st_, i + 1, v.toDouble());
            } else {
                const QByteArray t = v.toString().toUtf8();
                sqlite3_bind_text(st_, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(st_) != SQLITE_DONE)
            fail(db_, table_);
    }

private:
    sqlite3* db_;
    QString table_;
    int columns_ = 0;
    sqlite3_stmt* st_ = nullptr;
};

} // namespace

void ShippedContents::Write(sqlite3* db, const ShippedDatabase& shipped) {
    for (const ShippedTable& table : shipped.Tables) {
        Inserter ins(db, table);
        for (const QVariantList& row : table.Rows)
            ins.row(row);
    }
    for (const QString& statement : shipped.Statements) {
        char* err = nullptr;
        const QByteArray sql = statement.toUtf8();
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString message = QString::fromUtf8(err ? err : "unknown error");
            sqlite3_free(err);
            throw EnxDatabaseError(QStringLiteral("The shipped contents could not be written (%1): %2")
                                       .arg(statement.left(60).simplified(), message),
                                   nxErrorCodes::General);
        }
    }
}

} // namespace corvane::dbengine
