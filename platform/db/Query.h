// A query: one SQL statement (or a script in script mode) run by the engine; a SELECT gives
// rows, any other statement runs when the query is opened or executed.
#pragma once

#include "platform/db/DataSet.h"

#include <QStringList>

/// A named parameter of a query (":SeqNo" is "SeqNo").
class TnxParam {
public:
    explicit TnxParam(QString name) : name_(std::move(name)) {}
    const QString& Name() const { return name_; }
    const QVariant& Value() const { return value_; }
    void SetValue(const QVariant& value) { value_ = value; }
    bool IsNull() const { return value_.isNull(); }
    void Clear() { value_ = QVariant(); }
    QString AsString() const { return value_.toString(); }
    void SetAsString(const QString& value) { value_ = value; }
    qint64 AsInteger() const { return value_.toLongLong(); }
    void SetAsInteger(qint64 value) { value_ = QVariant(qlonglong(value)); }
    void SetAsBoolean(bool value) { value_ = value; }
    void SetAsFloat(double value) { value_ = value; }

private:
    QString name_;
    QVariant value_;
};

class TnxQuery : public TDataSet {
    Q_OBJECT

public:
    explicit TnxQuery(QObject* owner = nullptr);
    ~TnxQuery() override;

    /// The SQL text as lines.
    const QStringList& SQL() const { return sql_; }
    /// Replaces the text (closing the query); parameters keep values of names still used.
    void SetSQL(const QStringList& lines);
    /// The text as one string, lines joined with CR LF.
    QString SQLText() const;
    /// Replaces the text from one string, split at CR LF, CR or LF.
    void SetSQLText(const QString& text);

    /// The parameters named in the text, in order of first use.
    int ParamCount() const { return int(params_.size()); }
    TnxParam& Params(int index);
    /// The parameter of that name (case ignored); EDatabaseError when the text has none.
    TnxParam& ParamByName(const QString& name);
    /// The parameter of that name, or nullptr.
    TnxParam* FindParam(const QString& name);

    /// Runs a statement that gives no rows (or a script in script mode); raises on error. A
    /// prepared query runs its kept statement with the parameters' current values.
    void ExecSQL();
    /// Prepares the text once (one statement that gives no rows, checked now), so that ExecSQL
    /// runs it again with new parameter values without preparing it each time. A new text, the
    /// database closing or UnPrepare ends it.
    void Prepare();
    void UnPrepare();
    bool Prepared() const { return preparedId_ != 0; }
    /// The tables and functions the text reads, as the engine finds them when it prepares the
    /// statement (nothing runs); raises on a text the engine refuses.
    corvane::db::StatementReads Reads();
    /// Rows changed by the last statement run.
    std::int64_t RowsAffected() const { return rowsAffected_; }

    /// Refuse any statement that would change data (grids, tests, previews).
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) {
        if (readOnly != readOnly_)
            UnPrepare();
        readOnly_ = readOnly;
    }
    /// Run several statements in order (maintenance SQL, tag statements).
    bool ScriptMode() const { return scriptMode_; }
    void SetScriptMode(bool scriptMode) {
        if (scriptMode != scriptMode_)
            UnPrepare();
        scriptMode_ = scriptMode;
    }
    /// Statement time-out in ms; 0 is the server's default.
    int Timeout() const { return timeout_; }
    void SetTimeout(int milliseconds) { timeout_ = milliseconds; }

protected:
    corvane::db::CursorInfo openCursor(const QString& activeFilter) override;
    void afterCursorClosed() override;
    /// Counts the open text's rows (through the filter in force) with one COUNT(*) around it,
    /// once per opening.
    std::int64_t countRowsInEngine() override;
    bool countKnown() const override { return counted_ >= 0; }

private:
    corvane::db::QueryRequest request(const QString& filter) const;
    void parseParams();

    QStringList sql_;
    QString sqlText_; // sql_ joined by line breaks
    std::vector<std::unique_ptr<TnxParam>> params_;
    bool readOnly_ = false;
    bool scriptMode_ = false;
    int timeout_ = 0;
    std::int64_t rowsAffected_ = 0;
    corvane::db::QueryRequest opened_; // what the open cursor runs
    std::int64_t counted_ = -1;        // its rows, once counted
    bool countFailed_ = false;
    corvane::db::CursorId preparedId_ = 0;
    corvane::db::SessionId preparedSession_ = 0;
    corvane::db::DatabaseId preparedDatabase_ = 0;
};

/// Sets a query's read-only and script modes for a scope and puts the earlier ones back after,
/// so a stored or imported text is tested read-only as one statement whatever ran before.
class QueryModes {
public:
    QueryModes(TnxQuery& query, bool readOnly, bool scriptMode)
        : query_(query), readOnly_(query.ReadOnly()), scriptMode_(query.ScriptMode()) {
        query_.SetReadOnly(readOnly);
        query_.SetScriptMode(scriptMode);
    }
    ~QueryModes() {
        query_.SetReadOnly(readOnly_);
        query_.SetScriptMode(scriptMode_);
    }
    QueryModes(const QueryModes&) = delete;
    QueryModes& operator=(const QueryModes&) = delete;

private:
    TnxQuery& query_;
    bool readOnly_;
    bool scriptMode_;
};
