#include "cvDataSetUtils.h"

#include "platform/db/DataSet.h"
#include "platform/os/Exceptions.h"

QString GetFieldNames(TDataSet* dataSet, bool textFieldsOnly) {
    QStringList names;
    if (!dataSet)
        return QString();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* field = dataSet->Fields(i);
        if (textFieldsOnly) {
            switch (field->DataType()) {
            case ftString:
            case ftSmallint:
            case ftInteger:
            case ftBoolean:
            case ftFloat:
            case ftMemo:
                break;
            default:
                continue;
            }
        }
        names.append(field->FieldName());
    }
    return names.join(QLatin1Char('\r'));
}

void LoadStringsFromDataSet(QStringList& list, TDataSet* dataSet, const QString& fieldName, bool uniqueOnly) {
    if (!dataSet || !dataSet->Active())
        return;
    TField* field = dataSet->FindField(fieldName);
    if (!field)
        return;
    list.clear();
    TBookmark mark = dataSet->GetBookmark();
    dataSet->DisableControls();
    try {
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
            const QString text = field->AsString();
            if (!uniqueOnly || !list.contains(text, Qt::CaseInsensitive))
                list.append(text);
        }
        dataSet->GotoBookmark(mark);
    } catch (const Exception&) {
        // The lists these fill are conveniences: a failure leaves what was read so far.
    }
    dataSet->FreeBookmark(mark);
    dataSet->EnableControls();
}
