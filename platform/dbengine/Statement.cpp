#include "platform/dbengine/Statement.h"

#include "platform/dbengine/Connection.h"
#include "platform/dbengine/EnxDatabaseError.h"
#include "platform/dbengine/SqlTranslator.h"
#include "platform/dbengine/SqliteSupport.h"

#include <tuple>
#include <utility>

namespace corvane::dbengine {

Statement::Statement(Connection& connection, StatementHandle stmt, QString sql, int keyColumn, int timeOutMs,
                     QString errorPrefix, std::shared_ptr<const void> positions)
    : connection_(connection), handle_(std::move(stmt)), stmt_(handle_.get()), sql_(std::move(sql)),
      keyColumn_(keyColumn), timeOutMs_(timeOutMs), errorPrefix_(std::move(errorPrefix)),
      positions_(std::move(positions)) {
    std::tie(createdViewSchema_, createdView_) = connection.takeCreatedView();
    const int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i) {
        if (i == keyColumn_) {
            continue;
        }
        ColumnInfo c;
        c.Name = QString::fromUtf8(sqlite3_column_name(stmt_, i));
        c.DeclaredType = QString::fromUtf8(sqlite3_column_decltype(stmt_, i));
        c.TableName = QString::fromUtf8(sqlite3_column_table_name(stmt_, i));
        c.OriginName = QString::fromUtf8(sqlite3_column_origin_name(stmt_, i));
        if (c.OriginName.isEmpty() && positions_ &&
            (c.Name.contains(QLatin1String("cv_boolean(")) || c.Name.contains(QLatin1String("cv_varchar(")) ||
             c.Name.contains(QLatin1String(" REGEXP ")))) {
            // An unnamed expression is named by its text; give the text as the program sent it.
            const auto* t = static_cast<const TranslatedSql*>(positions_.get());
            const QByteArray name = c.Name.toUtf8();
            const int at = t->Utf8().indexOf(name);
            if (at >= 0) {
                const QString original = t->OriginalText(at, at + name.size());
                if (!original.isEmpty()) {
                    c.Name = original;
                }
            }
        }
        c.Kind = c.DeclaredType.isEmpty() ? FieldKind::Unknown : KindOfDeclaredType(c.DeclaredType, &c.Size);
        if (c.Kind == FieldKind::Integer && !c.TableName.isEmpty()) {
            // The auto-increment key of a table.
            int autoinc = 0;
            const char* schema = sqlite3_column_database_name(stmt_, i);
            if (sqlite3_table_column_metadata(connection_.Handle(), schema,
                                              sqlite3_column_table_name(stmt_, i),
                                              sqlite3_column_origin_name(stmt_, i), nullptr, nullptr, nullptr,
                                              nullptr, &autoinc) == SQLITE_OK &&
                autoinc) {
                c.Kind = FieldKind::AutoInc;
            }
        }
        columns_.push_back(c);
        columnIndex_.push_back(i);
    }
    // Expression columns whose text shows their kind (CAST to BOOLEAN, VARCHAR(n), CLOB).
    if (const auto* t = static_cast<const TranslatedSql*>(positions_.get());
        t && keyColumn_ < 0 && t->ResultHints().size() == columns_.size()) {
        for (int i = 0; i < columns_.size(); ++i) {
            const auto& hint = t->ResultHints()[i];
            if (columns_[i].Kind == FieldKind::Unknown && hint.Kind != FieldKind::Unknown) {
                columns_[i].Kind = hint.Kind;
                columns_[i].Size = hint.Size;
            }
        }
    }
    const int params = sqlite3_bind_parameter_count(stmt_);
    const auto* t = static_cast<const TranslatedSql*>(positions_.get());
    for (int i = 1; i <= params; ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt_, i);
        if (!name) {
            continue;
        }
        const QString n = QString::fromUtf8(name + 1);
        paramIndexes_.push_back({n, i});
        QString shown = n;
        if (t) {
            for (const QString& p : t->ParamNames()) {
                if (p.compare(n, Qt::CaseInsensitive) == 0) {
                    shown = p;
                    break;
                }
            }
        }
        if (!paramNames_.contains(shown, Qt::CaseInsensitive)) {
            paramNames_.push_back(shown);
        }
    }
}

Statement::~Statement() {
    if (reusable_ && positions_) {
        connection_.keepIdle(static_cast<const TranslatedSql*>(positions_.get())->Utf8(), std::move(handle_));
    }
}

bool Statement::IsReadOnly() const {
    return sqlite3_stmt_readonly(stmt_) != 0;
}

void Statement::Bind(const QVector<Param>& params) {
    Reset();
    sqlite3_clear_bindings(stmt_);
    bound_.resize(sqlite3_bind_parameter_count(stmt_) + 1);
    for (const Param& p : params) {
        for (const auto& [name, index] : paramIndexes_) {
            if (name.compare(p.Name, Qt::CaseInsensitive) == 0) {
                BindValue(stmt_, index, p.Value, &bound_[index]);
            }
        }
    }
}

bool Statement::Next() {
    if (done_) {
        return false;
    }
    // A statement that may end the transaction goes through the connection's commit step,
    // whichever words it was written in.
    const bool endsTransaction = !started_ && connection_.startingStatement(stmt_);
    const int timeOut = connection_.startStep(timeOutMs_);
    if (!started_) {
        totalBefore_ = sqlite3_total_changes64(connection_.Handle());
    }
    int rc = sqlite3_step(stmt_);
    bool timedOut = connection_.finishStep();
    // A query whose files were read across the start of a commit over several of them reads
    // again (nothing of it was handed out yet), once that commit has ended.
    for (int again = 0; !started_ && (rc == SQLITE_ROW || rc == SQLITE_DONE) && again < 3 &&
                        connection_.readMayBeTorn(stmt_);
         ++again) {
        sqlite3_reset(stmt_);
        connection_.startingStatement(stmt_);
        connection_.startStep(timeOutMs_);
        rc = sqlite3_step(stmt_);
        timedOut = connection_.finishStep();
    }
    started_ = true;
    if (endsTransaction) {
        connection_.transactionStatementDone();
    }
    if (rc == SQLITE_ROW) {
        ++fetched_;
        return true;
    }
    done_ = true;
    if (changesSchema_) {
        connection_.statementChangedSchema();
    }
    if (rc == SQLITE_DONE) {
        if (!createdView_.isEmpty()) {
            connection_.checkCreatedView(createdViewSchema_, createdView_);
        }
        // Counted by the connection's total: sqlite3_changes() would report an earlier
        // statement's count for statements that change nothing (BEGIN IMMEDIATE).
        affected_ = sqlite3_total_changes64(connection_.Handle()) - totalBefore_;
        return false;
    }
    // Keep the message before the reset clears it.
    QString message = QString::fromUtf8(sqlite3_errmsg(connection_.Handle()));
    int code = ErrorCodeFor(rc, message);
    message = connection_.explainFailure(rc, message);
    if ((rc & 0xff) == SQLITE_INTERRUPT && timedOut) {
        message = QStringLiteral("The statement ran longer than its time-out of %1 ms").arg(timeOut);
        code = nxErrorCodes::TimeOut;
    } else if ((rc & 0xff) == SQLITE_INTERRUPT) {
        message = QStringLiteral("The statement was stopped: its session is ending");
    } else if ((rc & 0xff) == SQLITE_TOOBIG) {
        message =
            QStringLiteral("A value or row is larger than the limit of %1 MiB").arg(MaxValueBytes >> 20);
    }
    sqlite3_reset(stmt_);
    connection_.statementFailed();
    throw EnxDatabaseError(errorPrefix_ + message, code);
}

QVariant Statement::Value(int column) const {
    if (column < 0 || column >= columns_.size()) {
        throw EnxDatabaseError(QStringLiteral("Column index out of range: %1").arg(column),
                               nxErrorCodes::InvalidRequest);
    }
    return ReadValue(stmt_, columnIndex_[column], columns_[column].Kind);
}

bool Statement::PlainText(int column, const char*& utf8, int& size) const {
    if (column < 0 || column >= columns_.size())
        return false;
    const FieldKind kind = columns_[column].Kind;
    if (kind != FieldKind::String && kind != FieldKind::Memo && kind != FieldKind::Unknown)
        return false;
    const int c = columnIndex_[column];
    if (sqlite3_column_type(stmt_, c) != SQLITE_TEXT)
        return false;
    utf8 = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
    size = sqlite3_column_bytes(stmt_, c);
    return utf8 != nullptr;
}

QVector<QVariant> Statement::Row() const {
    QVector<QVariant> row;
    row.reserve(columns_.size());
    for (int i = 0; i < columns_.size(); ++i) {
        row.push_back(ReadValue(stmt_, columnIndex_[i], columns_[i].Kind));
    }
    return row;
}

void Statement::ReadRow(RowSink& row) const {
    for (int i = 0; i < columns_.size(); ++i) {
        ReadValue(stmt_, columnIndex_[i], columns_[i].Kind, row);
    }
}

RowKey Statement::Key() const {
    return keyColumn_ >= 0 ? sqlite3_column_int64(stmt_, keyColumn_) : 0;
}

void Statement::Reset() {
    sqlite3_reset(stmt_);
    done_ = false;
    started_ = false;
    fetched_ = 0;
}

} // namespace corvane::dbengine
