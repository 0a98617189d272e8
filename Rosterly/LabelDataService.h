// The data of label runs: a new label design's first values, the label sheet the current sheet
// row describes, the fields a design's template names, and the read-only query of the contacts
// a run prints (the saved filter's or the current contact).
#pragma once

#include <QString>
#include <QVariant>

class TcvLabelDefinition;
class TcvnxQuery;
class TDataSet;
class TFilterService;
class TnxQuery;

class TLabelDataService {
public:
    /// The data module's label designs, label sheets, contacts, expressions and saved filters,
    /// its utility and grid queries, the label query it fills, and the filter service that
    /// expands the query's expressions.
    TLabelDataService(TDataSet& designs, TDataSet& sheets, TDataSet& contacts, TDataSet& expressions,
                      TDataSet& filters, TcvnxQuery& util, TcvnxQuery& grid, TnxQuery& labelData,
                      TFilterService& filterService);

    /// A new design's sheet is the lowest sheet ID, its category the lowest category ID (0 when
    /// there is none) and its title the prompt to type.
    void DesignAfterInsert(TDataSet* DataSet);
    /// `LabelDef` takes the current sheet row's values.
    void SheetChanged(TcvLabelDefinition& LabelDef);
    /// The contact fields and expression identifiers the current design's template names, one
    /// per line, upper-cased.
    QString RichEditFieldList();
    /// Builds and opens the label query for the current design: the contacts of the saved filter
    /// (ID `FilterID` when given, else the one described as `QueryName`) when AllData, else the
    /// current contact. Leaves it closed when the template names nothing. Raises EDatabaseError
    /// without a current contact when one is needed, and the engine's error when the query does
    /// not open (nothing written: the query is read-only and runs one statement).
    void GenerateLabelQueryData(const QString& QueryName, bool AllData, const QVariant& FilterID);

private:
    TDataSet& designs_;
    TDataSet& sheets_;
    TDataSet& contacts_;
    TDataSet& expressions_;
    TDataSet& filters_;
    TcvnxQuery& util_;
    TcvnxQuery& grid_;
    TnxQuery& labelData_;
    TFilterService& filterService_;
};
