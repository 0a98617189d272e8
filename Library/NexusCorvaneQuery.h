// A query that never stays broken: it remembers the last SQL text that opened, goes back to it
// when a new text fails, returns to the row the user was on (found again by one locate field)
// and shows the failed text as a numbered listing with "<<ERROR>>" where the server said.
#pragma once

#include "platform/db/Query.h"

#include <QVariant>

class TcvnxQuery : public TnxQuery {
    Q_OBJECT
    Q_PROPERTY(QString DefaultSQL READ DefaultSQL WRITE SetDefaultSQL)
    Q_PROPERTY(QString LocateField READ LocateField WRITE SetLocateField)
    Q_PROPERTY(bool ShowSQLError READ ShowSQLError WRITE SetShowSQLError)

public:
    explicit TcvnxQuery(QObject* owner = nullptr);
    ~TcvnxQuery() override;

    /// The text OpenDefaultSQL opens; setting it also makes it the last good SQL when there is none.
    const QString& DefaultSQL() const { return FDefaultSQL; }
    void SetDefaultSQL(const QString& sql);
    /// The field the current row is found again by; kept upper-cased.
    const QString& LocateField() const { return FLocateField; }
    void SetLocateField(const QString& field);
    /// Show the error listing in a message box when a text fails.
    bool ShowSQLError() const { return FShowSQLError; }
    void SetShowSQLError(bool show) { FShowSQLError = show; }

    /// The locate value of the current row; setting it keeps the old one as the previous value.
    const QVariant& LocateValue() const { return FLocateValue; }
    void SetLocateValue(const QVariant& value);
    /// The previous locate value.
    const QVariant& PrevLocateValue() const { return FPrevLocValue; }
    /// The last SQL text that opened (its lines each ended by CR LF).
    const QString& LastGoodSQL() const { return FLastGoodSQL; }
    /// The error listing of the last failure; empty after a success.
    const QString& ErrorListing() const { return FErrorListing; }

    /// Reopens the current text; on failure goes back to the last good SQL (see the class
    /// comment). True on success. Only a failure of the last good SQL itself is raised.
    bool Refresh();
    /// Opens DefaultSQL; on failure as Refresh. True on success.
    bool OpenDefaultSQL();
    /// The text equals DefaultSQL, case, leading and trailing blanks and line breaks ignored.
    bool IsDefaultSQL() const;
    /// The text holds "GROUP BY" (case ignored).
    bool IsAggregate() const;
    /// One of the field definitions (known once opened) is the locate field.
    bool HasLocateField() const;

    /// The error listing of a failed text: its lines numbered ("1:" padded to 7 characters),
    /// "<<ERROR>>" before the column of the line the message names ("Line n" and "Pos m"),
    /// each line ended by CR LF, then a CR and the message as it came.
    static QString BuildErrorListing(const QString& sql, const QString& message);

private:
    void GenerateErrorMessage(const QString& sql, const QString& message);
    void recoverAfterFailure(const QString& failedSql, const QString& message);
    void locate(const QVariant& value, const QVariant* fallback);

    QString FDefaultSQL;
    QString FLastGoodSQL;
    QString FLocateField;
    QVariant FLocateValue;
    QVariant FPrevLocValue;
    QString FErrorListing;
    bool FShowSQLError = true;
};
