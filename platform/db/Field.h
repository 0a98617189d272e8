// One field of an open data set (TDataSet, DataSet.h): its definition, how grids show it, and
// its value in the current row, read and written in the field's kind.
#pragma once

#include "platform/db/Engine.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

class TDataSet;

/// The kinds of field (the component library's field types).
enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftBoolean,
    ftFloat,
    ftMemo,
    ftBlob,
    ftDateTime,
    ftAutoInc,
};

/// One field of an open data set: a view of the current row's value in the field's column.
class TField {
public:
    /// The field's name as the engine gives it.
    const QString& FieldName() const { return def_.Name; }
    TFieldType DataType() const { return type_; }
    /// Characters of a string field, 0 otherwise.
    int Size() const { return def_.Size; }
    /// A null value is refused on post.
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    /// The field cannot be written (auto-increment, computed columns, read-only data sets).
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    /// The column's position in the data set (0-based).
    int Index() const { return index_; }
    TDataSet* DataSet() const { return dataSet_; }
    /// Title for grids and captions; the field name unless set.
    QString DisplayLabel() const { return displayLabel_.isEmpty() ? def_.Name : displayLabel_; }
    void SetDisplayLabel(const QString& label) { displayLabel_ = label; }
    /// Whether grids show the field.
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    /// Width in characters a grid gives the field by default.
    int DisplayWidth() const;
    void SetDisplayWidth(int width) { displayWidth_ = width; }

    /// True when the current row holds NULL in this field (also on an empty data set).
    bool IsNull() const;
    /// Sets the field to NULL (edit or insert state).
    void Clear();

    /// The value as text: NULL is empty, booleans "True"/"False", floats in the shortest form.
    QString AsString() const;
    /// Sets the value from text, converted to the field's kind (EConvertError when it does not
    /// convert). Strings are cut to the field's size. Empty text sets a non-string field to NULL.
    void SetAsString(const QString& text);
    /// The value as an integer; NULL gives 0. EConvertError when the value is not a number.
    qint64 AsInteger() const;
    void SetAsInteger(qint64 value);
    /// The value as a boolean; NULL gives false; texts True/False/T/F/Yes/No/1/0 and numbers 0/1
    /// convert; anything else raises EConvertError.
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    /// The value as a float; NULL gives 0.
    double AsFloat() const;
    void SetAsFloat(double value);
    /// The value as stored (see Engine.h for the kinds); NULL is a null QVariant.
    QVariant Value() const;
    /// Sets the value, converted to the field's kind (EConvertError when it does not convert).
    void SetValue(const QVariant& value);

    /// The value SetValue would store for `value`, without storing it (EConvertError when it
    /// does not convert): for writing many rows at once (TDataSet::WriteRows).
    QVariant Converted(const QVariant& value) const { return convertForField(value); }

    /// Called after the field's value changed through a setter.
    std::function<void(TField* Sender)> OnChange;

private:
    friend class TDataSet;
    TField(TDataSet* dataSet, int index, const corvane::db::FieldDef& def);
    QVariant convertForField(const QVariant& value) const;
    void assign(const QVariant& converted);
    /// A value as AsString gives it (and the data set's RowText).
    static QString textOf(const QVariant& value);

    TDataSet* dataSet_;
    int index_;
    corvane::db::FieldDef def_;
    TFieldType type_;
    bool required_;
    bool readOnly_;
    bool visible_ = true;
    int displayWidth_ = 0;
    QString displayLabel_;
};
