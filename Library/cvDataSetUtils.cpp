#include "Library/cvDataSetUtils.h"

#include "platform/db/DataSetGuards.h"
#include "platform/os/Exceptions.h"

#include <QSet>

#include <exception>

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
    // Texts already in the list, case-folded as the list compares them without regard to case.
    QSet<QString> seen;
    // On every way out the data set gets its record and controls back; an error still reaches
    // the caller, so that a short list is never taken for the whole one.
    const TDisabledControls quiet(*dataSet);
    TBookmarkGuard place(*dataSet);
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
        const QString text = field->AsString();
        if (uniqueOnly) {
            // One look-up: the set grows only when the text is new.
            const qsizetype known = seen.size();
            seen.insert(text.toCaseFolded());
            if (seen.size() == known)
                continue;
        }
        list.append(text);
    }
    place.Return();
}
