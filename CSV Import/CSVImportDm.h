// The CSV import window's data module: a session, database and connector of its own (the main
// window's session is never used), the loaded file as the memory table SourceTable, the contact
// table as the import's target, and QueryTable, one field expression per target field. It tries
// expressions on the current source row (always read-only, one statement) and checks them.
#pragma once

#include "Library/cvNexusConnector.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/ui/Component.h"

#include <QPointer>
#include <QString>

class TCSVImportFrm;

/// The type numbers QueryTable's DataType holds (the data-access layer's numbering).
namespace ImportDataType {
inline constexpr int String = 1;
inline constexpr int SmallInt = 2;
inline constexpr int Integer = 3;
inline constexpr int Boolean = 5;
inline constexpr int Float = 6;
inline constexpr int DateTime = 11;
inline constexpr int AutoInc = 14;
inline constexpr int Blob = 15;
inline constexpr int Memo = 16;
} // namespace ImportDataType

/// The DataType number of a field kind.
int ImportDataTypeOf(TFieldType type);
/// The DataSize of a field: its length for a string field, the data layer's size less 1 otherwise.
int ImportDataSizeOf(const TField& field);

class TdmCSVImport : public TDataModule {
    Q_OBJECT

public:
    /// Makes the components with their settings; nothing is connected yet.
    explicit TdmCSVImport(QObject* owner = nullptr);
    /// Frees the connector first (it hands the exception event back), then the data sets,
    /// the database and the session.
    ~TdmCSVImport() override;

    TnxSession* nxSession1;
    TnxDatabase* nxDatabase1;
    TnxMemTable* SourceTable;
    TDataSource* SourceDs;
    TnxTable* TargetTable;
    TDataSource* TargetDs;
    TnxMemTable* QueryTable;
    TDataSource* QueryDs;
    TnxQuery* UtilQuery;
    TcvNexusConnector* cvNexusConnector1;

    /// The result of the connector's Connect.
    bool ServerConnected() const { return FServerConnected; }
    void SetServerConnected(bool connected) { FServerConnected = connected; }

    /// The expression wrapped for the field type: strings to VARCHAR of their size, booleans to
    /// BOOLEAN, memos to CLOB; every other type unchanged.
    static QString AddQueryCast(int DataKind, int DataSize, const QString& expression);
    /// Tries the (cast) expression on the current source row, read-only and as exactly one
    /// statement, and marks the current QueryTable row valid or not. QueryResult is the value
    /// as text, "<Generated AUTOINC value>" for Autoinc, or the engine's message.
    bool GenerateQueryData(const QString& SQLData, QString& QueryResult);
    /// Posts a pending QueryTable edit, the memo's text with it.
    void PostQueryEdit();
    /// Posts a pending QueryTable edit; true when no row is marked invalid (false without rows).
    bool AllQueriesValid();
    /// True when some row has an expression that is not blank.
    bool QueryDataPresent();
    /// Points the database at an alias; when connected, closes it and opens it again.
    void SetDatabaseAlias(const QString& Alias);
    /// The target table's name; setting it while connected closes and reopens the table.
    void SetTargetTableName(const QString& TableName);
    QString GetTargetTableName() const;
    /// The source row moved or changed: the window's preview runs and the row counter follows.
    void SourceDsDataChange(QObject* Sender, TField* Field);

    /// The window whose preview and row counter follow the source rows (the owner when it is one).
    void SetImportForm(TCSVImportFrm* form) { FForm = form; }

private:
    bool FServerConnected = false;
    QPointer<TCSVImportFrm> FForm;
};

/// The window's data module while it exists.
extern QPointer<TdmCSVImport> dmCSVImport;
