// Helper routines over data sets: the names of a data set's fields, and the texts of one field
// over every record.
#pragma once

#include <QString>
#include <QStringList>

class TDataSet;

/// The names of the data set's fields in field order, joined by carriage returns. With
/// `textFieldsOnly` only string, small integer, integer, boolean, float and memo fields are
/// listed (auto-increment, date-time, blob and every other kind are left out).
QString GetFieldNames(TDataSet* dataSet, bool textFieldsOnly);

/// Fills `list` with the text of field `fieldName` of every record (with `uniqueOnly`, each text
/// once, compared without regard to case), and returns to the record it was on. Does nothing
/// when the data set is missing or closed or has no such field. An error on the way reaches
/// the caller after the data set's record, bookmark and controls are given back.
void LoadStringsFromDataSet(QStringList& list, TDataSet* dataSet, const QString& fieldName, bool uniqueOnly);
