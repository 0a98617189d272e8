#include "Rosterly/LabelDataService.h"

#include "Library/NexusCorvaneQuery.h"
#include "Library/cvDataSetUtils.h"
#include "Rosterly/FilterService.h"
#include "Rosterly/LabelPrinting.h"
#include "Rosterly/cvPrintUtils.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"
#include "platform/os/Exceptions.h"

namespace {

// The lowest ID of a table on the contact database's session, 0 when it has no rows.
qint64 lowestId(TcvnxQuery& query, const QString& table) {
    QueryModes modes(query, true, false);
    query.Close();
    query.SetSQLText(QStringLiteral("SELECT MIN(ID) AS MinID FROM ") + table);
    query.Open();
    const qint64 id = query.Fields(0)->IsNull() ? 0 : query.Fields(0)->AsInteger();
    query.Close();
    return id;
}

} // namespace

TLabelDataService::TLabelDataService(TDataSet& designs, TDataSet& sheets, TDataSet& contacts,
                                     TDataSet& expressions, TDataSet& filters, TcvnxQuery& util,
                                     TcvnxQuery& grid, TnxQuery& labelData, TFilterService& filterService)
    : designs_(designs), sheets_(sheets), contacts_(contacts), expressions_(expressions), filters_(filters),
      util_(util), grid_(grid), labelData_(labelData), filterService_(filterService) {}

void TLabelDataService::DesignAfterInsert(TDataSet* DataSet) {
    DataSet->FieldByName(QStringLiteral("SheetID"))
        ->SetAsInteger(lowestId(util_, QStringLiteral("rlCommon.LabelSheetDefinitions")));
    DataSet->FieldByName(QStringLiteral("CatID"))
        ->SetAsInteger(lowestId(util_, QStringLiteral("QueryCategories")));
    DataSet->FieldByName(QStringLiteral("Title"))
        ->SetAsString(QStringLiteral("Enter label description here..."));
}

void TLabelDataService::SheetChanged(TcvLabelDefinition& LabelDef) {
    if (sheets_.Active() && !sheets_.IsEmpty())
        LabelDef.SetAllValues(ReadLabelSheetValues(sheets_));
}

QString TLabelDataService::RichEditFieldList() {
    if (!designs_.Active() || designs_.IsEmpty())
        return QString();
    const QStringList fields = GetFieldNames(&contacts_, false).split(QLatin1Char('\r'), Qt::SkipEmptyParts);
    QStringList identifiers;
    LoadStringsFromDataSet(identifiers, &expressions_, QStringLiteral("Identifier"), false);
    return LabelTemplateNames(designs_.FieldByName(QStringLiteral("RichEdit"))->AsString(), fields,
                              identifiers)
        .join(QLatin1Char('\n'));
}

void TLabelDataService::GenerateLabelQueryData(const QString& QueryName, bool AllData,
                                               const QVariant& FilterID) {
    // The saved filter, by its id or else by its description.
    if (!FilterID.isNull())
        filters_.Locate(QStringLiteral("ID"), FilterID);
    else
        filters_.Locate(QStringLiteral("Description"), QueryName, loCaseInsensitive);
    // The label data query starts empty.
    labelData_.Close();
    labelData_.SetSQLText(QStringLiteral("SELECT"));
    // The fields the label design names; none, no data.
    const QStringList required = RichEditFieldList().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (required.isEmpty())
        return;
    // The statement's lines: the fields, the shown filter's clauses, one contact or all.
    TLabelQueryFilter filter;
    filter.Shown = !grid_.IsDefaultSQL();
    if (filter.Shown) {
        filter.ConditionsClause = filters_.FieldByName(QStringLiteral("ConditionsClause"))->AsString();
        filter.OrderClause = filters_.FieldByName(QStringLiteral("OrderClause"))->AsString();
        filter.OrderDir = int(filters_.FieldByName(QStringLiteral("OrderDir"))->AsInteger());
    }
    qint64 seqNo = 0;
    if (!AllData) {
        if (!contacts_.Active() || contacts_.IsEmpty() ||
            contacts_.FieldByName(QStringLiteral("SeqNo"))->IsNull())
            throw EDatabaseError(QStringLiteral("There is no current contact to print labels for."));
        seqNo = contacts_.FieldByName(QStringLiteral("SeqNo"))->AsInteger();
    }
    const QStringList fields = GetFieldNames(&contacts_, false).split(QLatin1Char('\r'), Qt::SkipEmptyParts);
    QStringList identifiers;
    LoadStringsFromDataSet(identifiers, &expressions_, QStringLiteral("Identifier"), false);
    const QStringList lines = LabelQueryLines(required, filter, AllData, seqNo, fields, identifiers);
    // Read-only and one statement: a filter's clauses can never change data here.
    labelData_.SetSQLText(filterService_.ParseExpressions(lines.join(QStringLiteral("\r\n")), false));
    labelData_.Open();
}
