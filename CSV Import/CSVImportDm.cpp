#include "CSV Import/CSVImportDm.h"

#include "CSV Import/CSVImportForm.h"
#include "Rosterly/content/InstallationContent.h"

#include "platform/db/DataSetGuards.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/StatusBar.h"

QPointer<TdmCSVImport> dmCSVImport;

namespace {

QString messageOf(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->Message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

int ImportDataTypeOf(TFieldType type) {
    switch (type) {
    case ftString:
        return ImportDataType::String;
    case ftSmallint:
        return ImportDataType::SmallInt;
    case ftInteger:
        return ImportDataType::Integer;
    case ftBoolean:
        return ImportDataType::Boolean;
    case ftFloat:
        return ImportDataType::Float;
    case ftMemo:
        return ImportDataType::Memo;
    case ftBlob:
        return ImportDataType::Blob;
    case ftDateTime:
        return ImportDataType::DateTime;
    case ftAutoInc:
        return ImportDataType::AutoInc;
    case ftUnknown:
        break;
    }
    return 0;
}

int ImportDataSizeOf(const TField& field) {
    // The data layer's sizes: a string holds its characters and an ending; the others their
    // binary width (memos and blobs a reference).
    switch (field.DataType()) {
    case ftString:
        return field.Size();
    case ftSmallint:
    case ftBoolean:
        return 1;
    case ftInteger:
    case ftAutoInc:
        return 3;
    case ftFloat:
    case ftDateTime:
    case ftMemo:
    case ftBlob:
        return 7;
    case ftUnknown:
        break;
    }
    return 0;
}

TdmCSVImport::TdmCSVImport(QObject* owner) : TDataModule(owner) {
    SetName(QStringLiteral("dmCSVImport"));
    nxSession1 = new TnxSession(this);
    nxSession1->SetName(QStringLiteral("nxSession1"));
    nxDatabase1 = new TnxDatabase(this);
    nxDatabase1->SetName(QStringLiteral("nxDatabase1"));
    nxDatabase1->SetSession(nxSession1);

    SourceTable = new TnxMemTable(this);
    SourceTable->SetName(QStringLiteral("SourceTable"));
    SourceTable->SetDatabase(nxDatabase1);
    SourceTable->SetTableName(QStringLiteral("SourceTable"));
    // Previews and the import find their source row by S1: by key, never by a scan.
    SourceTable->SetIndexedFields({QStringLiteral("S1")});
    SourceDs = new TDataSource(this);
    SourceDs->SetName(QStringLiteral("SourceDs"));
    SourceDs->SetDataSet(SourceTable);
    SourceDs->OnDataChange = [this](QObject* sender, TField* field) { SourceDsDataChange(sender, field); };

    TargetTable = new TnxTable(this);
    TargetTable->SetName(QStringLiteral("TargetTable"));
    TargetTable->SetDatabase(nxDatabase1);
    TargetTable->SetTableName(QStringLiteral("Contact"));
    TargetDs = new TDataSource(this);
    TargetDs->SetName(QStringLiteral("TargetDs"));
    TargetDs->SetDataSet(TargetTable);

    QueryTable = new TnxMemTable(this);
    QueryTable->SetName(QStringLiteral("QueryTable"));
    QueryTable->SetDatabase(nxDatabase1);
    QueryTable->SetTableName(QStringLiteral("QueryTable"));
    QueryDs = new TDataSource(this);
    QueryDs->SetName(QStringLiteral("QueryDs"));
    QueryDs->SetDataSet(QueryTable);

    UtilQuery = new TnxQuery(this);
    UtilQuery->SetName(QStringLiteral("UtilQuery"));
    UtilQuery->SetDatabase(nxDatabase1);

    // Made last, freed first: it hands the exception event back to the main connector.
    cvNexusConnector1 = new TcvNexusConnector(this);
    cvNexusConnector1->SetName(QStringLiteral("cvNexusConnector1"));
    cvNexusConnector1->SetPort(16000);
    cvNexusConnector1->SetTimeOut(250);
    cvNexusConnector1->SetCompressType(3);
    cvNexusConnector1->SetCompressLimit(4096);
    cvNexusConnector1->SetConnectionOrder(QStringLiteral("RSWN"));
    cvNexusConnector1->SetInstallationContent(corvane::content::InstallationContent::Shipped());
    cvNexusConnector1->SetConnectRemote(false);
    cvNexusConnector1->SetServerName(QStringLiteral("CorvaneNexusDB"));
    cvNexusConnector1->SetAutoActivateTables(true);
    // The module's one query has no text until the window runs one: opening it on connection
    // could only fail (and fill the exception log while nothing went wrong).
    cvNexusConnector1->SetAutoActivateQueries(false);
    cvNexusConnector1->SetTimerConnectInterval(3000);
    cvNexusConnector1->SetTimerMonitorInterval(1000);
    cvNexusConnector1->SetMaxConnectAttempts(100);
    cvNexusConnector1->SetSession(nxSession1);

    if (auto* form = qobject_cast<TCSVImportFrm*>(owner))
        FForm = form;
    dmCSVImport = this;
}

TdmCSVImport::~TdmCSVImport() {
    SourceDs->OnDataChange = nullptr;
    // Closed while the connector still holds the connection: once it is gone, closing them
    // would ask an engine that is no longer there.
    for (TDataSet* dataSet : std::initializer_list<TDataSet*>{UtilQuery, QueryTable, TargetTable, SourceTable})
        dataSet->Close();
    nxDatabase1->Close();
    delete cvNexusConnector1;
    cvNexusConnector1 = nullptr;
    delete UtilQuery;
    delete QueryDs;
    delete QueryTable;
    delete TargetDs;
    delete TargetTable;
    delete SourceDs;
    delete SourceTable;
    delete nxDatabase1;
    delete nxSession1;
}

QString TdmCSVImport::AddQueryCast(int DataKind, int DataSize, const QString& expression) {
    switch (DataKind) {
    case ImportDataType::String:
        return QStringLiteral("CAST(") + expression + QStringLiteral(" AS VARCHAR(") +
               QString::number(DataSize) + QStringLiteral("))");
    case ImportDataType::Boolean:
        return QStringLiteral("CAST(") + expression + QStringLiteral(" AS BOOLEAN)");
    case ImportDataType::Memo:
        return QStringLiteral("CAST(") + expression + QStringLiteral(" AS CLOB)");
    default:
        return expression;
    }
}

bool TdmCSVImport::GenerateQueryData(const QString& SQLData, QString& QueryResult) {
    auto markValid = [this](bool valid) {
        if (!QueryTable->Active() || QueryTable->IsEmpty())
            return;
        TField* flag = QueryTable->FieldByName(QStringLiteral("Valid"));
        const bool editing = QueryTable->State() == dsEdit || QueryTable->State() == dsInsert;
        // The preview runs on every keystroke: a row already marked so is left as it is, without
        // an edit (and its record lock) each time.
        if (!editing && !flag->IsNull() && flag->AsBoolean() == valid)
            return;
        if (!editing)
            QueryTable->Edit();
        flag->SetAsBoolean(valid);
    };
    try {
        if (SQLData.trimmed().toUpper() != QStringLiteral("AUTOINC")) {
            // The expression may come from a loaded import definition file: it is tried read-only
            // and as exactly one statement, so it can never change a table by being shown.
            QueryModes modes(*UtilQuery, true, false);
            UtilQuery->Close();
            // The current source row is found by the engine's own key of it, which the engine
            // looks up directly (its S1 value would need the index, and a plan for it, each time).
            // The key goes in as a parameter: moving from row to row runs the same text again,
            // which the engine has prepared already.
            const QStringList text{QStringLiteral("SELECT ") + SQLData +
                                       QStringLiteral(" AS Result1 FROM SourceTable"),
                                   QStringLiteral("WHERE rowid = :S1")};
            if (UtilQuery->SQL() != text)
                UtilQuery->SetSQL(text);
            // (An expression with an open quote swallows the parameter: the engine names the fault.)
            if (TnxParam* key = UtilQuery->FindParam(QStringLiteral("S1"))) {
                // A row being inserted is not in the table yet: the preview finds no row.
                const corvane::db::RowKey current =
                    SourceTable->Active() && SourceTable->State() != dsInsert
                        ? SourceTable->RowKeyOf(SourceTable->RecNo() - 1)
                        : 0;
                if (current == 0)
                    key->SetValue(QVariant());
                else
                    key->SetAsInteger(current);
            }
            UtilQuery->Open();
            QueryResult = UtilQuery->FieldByName(QStringLiteral("Result1"))->AsString();
            UtilQuery->Close();
        } else {
            QueryResult = QStringLiteral("<Generated AUTOINC value>");
        }
        markValid(true);
        return true;
    } catch (const std::exception& error) {
        UtilQuery->Close();
        QueryResult = messageOf(error);
        try {
            markValid(false);
        } catch (const std::exception&) {
            // The row cannot be marked (the table is closed); the message is still shown.
        }
        return false;
    }
}

void TdmCSVImport::PostQueryEdit() {
    // Post, not CheckBrowseMode: the memo's text reaches the field only as the row is posted,
    // and a row that looks unmodified would be cancelled with the user's text.
    if (QueryTable->Active() && (QueryTable->State() == dsEdit || QueryTable->State() == dsInsert))
        QueryTable->Post();
}

bool TdmCSVImport::AllQueriesValid() {
    if (!QueryTable->Active())
        return false;
    // With its controls on: the memo writes its text into the row as it posts.
    PostQueryEdit();
    QueryModes modes(*UtilQuery, true, false);
    UtilQuery->Close();
    UtilQuery->SetSQLText(QStringLiteral("SELECT MIN(Valid) AS QueriesValid FROM QueryTable"));
    UtilQuery->Open();
    TField* field = UtilQuery->FieldByName(QStringLiteral("QueriesValid"));
    const bool valid = !field->IsNull() && field->AsBoolean();
    UtilQuery->Close();
    return valid;
}

bool TdmCSVImport::QueryDataPresent() {
    if (!QueryTable->Active())
        return false;
    PostQueryEdit();
    // Only an expression with something in it counts: an import is never built without fields.
    QueryModes modes(*UtilQuery, true, false);
    UtilQuery->Close();
    UtilQuery->SetSQLText(QStringLiteral(
        "SELECT MAX(Query) AS QueriesValid FROM QueryTable WHERE TRIM(COALESCE(Query, '')) <> ''"));
    UtilQuery->Open();
    const bool present = !UtilQuery->FieldByName(QStringLiteral("QueriesValid"))->IsNull();
    UtilQuery->Close();
    return present;
}

void TdmCSVImport::SetDatabaseAlias(const QString& Alias) {
    if (FServerConnected) {
        nxDatabase1->Close();
        nxDatabase1->SetAliasName(Alias);
        nxDatabase1->Open();
    } else {
        nxDatabase1->SetAliasName(Alias);
    }
}

void TdmCSVImport::SetTargetTableName(const QString& TableName) {
    if (FServerConnected) {
        const TDisabledControls quiet(*TargetTable);
        TargetTable->Close();
        TargetTable->SetTableName(TableName);
        TargetTable->Open();
    } else {
        TargetTable->SetTableName(TableName);
    }
}

QString TdmCSVImport::GetTargetTableName() const {
    return TargetTable->TableName();
}

void TdmCSVImport::SourceDsDataChange(QObject* Sender, TField* Field) {
    (void)Sender;
    (void)Field;
    if (!FForm)
        return;
    FForm->UpdatePreview();
    if (FForm->StatusBar1 && FForm->StatusBar1->Panels().Count() > 1) {
        // No file loaded, no position.
        FForm->StatusBar1->Panels()[1]->SetText(
            SourceTable->Active() ? QStringLiteral(" ") + QString::number(SourceTable->RecNo()) +
                                        QStringLiteral(" of ") + QString::number(SourceTable->RecordCount())
                                  : QString());
    }
}
