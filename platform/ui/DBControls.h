// Data-aware controls: an edit, memo, combo box, check box, lookup combo box and text, each
// showing one field of the current row of a data source's data set. As in the component
// library, a change the user makes in a browsing data set puts it in edit first (the data
// source's AutoEdit), the control keeps its text until the data set posts (or the control loses
// the focus), and then writes it into the field; a post that is refused leaves the text as it is.
#pragma once

#include "platform/ui/Component.h"

#include "platform/db/DataSource.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>


/// The mouse handler of a control: (sender, button, modifiers, x, y in the control).
using TMouseEvent =
    std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;

/// The link of a data-aware control to one field: it tells the control when to show the field
/// again, when its read-only state may have changed, and when to write its pending value.
class TFieldDataLink : public TDataLink {
public:
    QString FieldName() const { return fieldName_; }
    /// Names the field (found without regard to case when the data set is open).
    void SetFieldName(const QString& name);
    /// The field, or nullptr when the data set is closed or has no field of that name.
    TField* Field() const;
    /// True when the control holds a value the user changed and that is not in the field yet.
    bool Modified() const { return modified_; }
    /// Records that the user changed the control's value. Puts a browsing data set in edit
    /// first (through the data source's AutoEdit) and answers whether the value may be kept;
    /// when it answers false the control shows the field again.
    bool UserChanged();
    /// Writes the pending value into the field (the control's UpdateData handler) when modified.
    void UpdateRecord();
    /// True when the user cannot change the field now (no open data set, no field, a read-only
    /// field or data set).
    bool CannotEdit() const;

    /// Show the field's value again (row moved, field changed, data set opened or closed).
    std::function<void()> OnDataChange;
    /// Write the control's value into the field.
    std::function<void()> OnUpdateData;
    /// The editing state changed (the control may change its read-only look).
    std::function<void()> OnEditingChange;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;
    void UpdateData() override;

private:
    void reload();
    QString fieldName_;
    bool modified_ = false;
    bool writing_ = false;   // writing our value: the field's change notice is our own
    bool beginning_ = false; // putting the data set in edit on behalf of the user
};

/// What every data-aware control shares: the link to its field and the properties that name it.
template <class Base> class TFieldControl : public Base {
public:
    using Base::Base;
    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
    QString DataField() const { return link_.FieldName(); }
    void SetDataField(const QString& name) { link_.SetFieldName(name); }
    /// The linked field, or nullptr when the data set is closed or has no such field.
    TField* Field() const { return link_.Field(); }
    TFieldDataLink& DataLink() { return link_; }

protected:
    TFieldDataLink link_;
};

/// A one-line data-aware edit.
class TDBEdit : public TFieldControl<QLineEdit> {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);
    QString Text() const { return text(); }
    /// Sets the text as the user would (it puts the data set in edit when it may).
    void SetText(const QString& text);
    /// True when the field cannot be changed through the control.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    /// The text is not in the field yet.
    bool Modified() const { return link_.Modified(); }

    TNotifyEvent OnChange;
    TMouseEvent OnMouseDown;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showField();
    void userEdited();
    void updateLook();
    bool readOnly_ = false;
    bool showing_ = false;
};

/// A multi-line data-aware text (memo fields).
class TDBMemo : public TFieldControl<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent = nullptr);
    QString Text() const { return toPlainText(); }
    /// Sets the text as the user would (it puts the data set in edit when it may).
    void SetText(const QString& text);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    bool Modified() const { return link_.Modified(); }

    TNotifyEvent OnChange;
    TMouseEvent OnMouseDown;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showField();
    void userEdited();
    void updateLook();
    bool readOnly_ = false;
    bool showing_ = false;
};

/// A data-aware combo box: the field takes the text typed or the item picked.
class TDBComboBox : public TFieldControl<QComboBox> {
    Q_OBJECT
public:
    explicit TDBComboBox(QWidget* parent = nullptr);
    QStringList Items() const;
    /// Sets the items the user can pick, keeping the shown text.
    void SetItems(const QStringList& items);
    QString Text() const { return currentText(); }
    /// Sets the text as the user would (it puts the data set in edit when it may).
    void SetText(const QString& text);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    bool Modified() const { return link_.Modified(); }

    TNotifyEvent OnChange;
    TMouseEvent OnMouseDown;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showField();
    void userEdited(const QString& text);
    void updateLook();
    bool readOnly_ = false;
    bool showing_ = false;
};

/// A data-aware check box over a boolean field; a click stores the new state in the field.
class TDBCheckBox : public TFieldControl<QCheckBox> {
    Q_OBJECT
public:
    explicit TDBCheckBox(QWidget* parent = nullptr);
    bool Checked() const { return isChecked(); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    TNotifyEvent OnClick;

private:
    void showField();
    void userClicked(bool checked);
    bool readOnly_ = false;
    bool showing_ = false;
};

/// A data-aware label: the field's text, never edited.
class TDBText : public TFieldControl<QLabel> {
    Q_OBJECT
public:
    explicit TDBText(QWidget* parent = nullptr);
    QString Caption() const { return text(); }
};

/// A data-aware lookup combo box: the field (DataField) holds a key of a list table (ListSource,
/// KeyField); the box shows and offers the list table's ListField. The list is read again
/// whenever the list table's rows change, so rows added to it appear at once.
class TDBLookupComboBox : public TFieldControl<QComboBox> {
    Q_OBJECT
public:
    explicit TDBLookupComboBox(QWidget* parent = nullptr);
    /// The data source of the list table.
    TDataSource* ListSource() const { return listLink_.DataSource(); }
    void SetListSource(TDataSource* source);
    QString KeyField() const { return keyField_; }
    void SetKeyField(const QString& name);
    QString ListField() const { return listField_; }
    void SetListField(const QString& name);
    /// The key of the shown entry (null when none).
    QVariant KeyValue() const;
    /// The shown entry's text.
    QString Text() const { return currentText(); }
    /// The list's texts in the list table's order.
    QStringList Items() const;
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    /// Reads the list table's rows again.
    void ReloadList();

    TNotifyEvent OnChange;
    /// Runs on every mouse press before the box's own handling.
    TMouseEvent OnMouseDown;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showField();
    void userPicked(int index);
    TFunctionDataLink listLink_;
    QString keyField_;
    QString listField_;
    QVector<QVariant> keys_;
    bool readOnly_ = false;
    bool showing_ = false;
};

/// A data-aware radio group: item i stores Values()[i] in the field (the item's own text when
/// Values has no entry for it). A stored value that matches no item shows no selection and is
/// left as it is until the user picks an item.
class TDBRadioGroup : public TFieldControl<QGroupBox> {
    Q_OBJECT
public:
    explicit TDBRadioGroup(QWidget* parent = nullptr);
    QString Caption() const { return title(); }
    void SetCaption(const QString& caption) { setTitle(caption); }
    QStringList Items() const { return items_; }
    /// Sets the items, one radio button each, laid out in Columns() columns.
    void SetItems(const QStringList& items);
    /// The stored values of the items, in item order.
    QStringList Values() const { return values_; }
    void SetValues(const QStringList& values);
    int Columns() const { return columns_; }
    void SetColumns(int columns);
    /// The selected item, -1 for none.
    int ItemIndex() const;
    /// Picks an item as the user would (it puts the data set in edit when it may and stores the
    /// item's value); -1 or an index outside the items is ignored.
    void SetItemIndex(int index);
    /// The value the selected item stores, empty for none.
    QString Value() const;
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    /// The radio button of an item (for layout and tests).
    QRadioButton* Button(int index) const;

    /// Runs whenever the selected item changes, the user's picks and the field's rows alike.
    TNotifyEvent OnChange;

private:
    QString valueOf(int index) const;
    void showField();
    void showIndex(int index);
    void setButtons(int index);
    void userPicked(int index);
    void layOut();
    QStringList items_;
    QStringList values_;
    int columns_ = 1;
    QButtonGroup group_;
    std::vector<QRadioButton*> buttons_;
    int shownIndex_ = -1; // the item shown for the field (or stored by the user's last pick)
    bool readOnly_ = false;
};

/// A data-aware spin edit over a whole-number field, with a range. Typing and the spin buttons
/// put the data set in edit; the value goes into the field when the data set posts or the
/// control loses the focus. Text that is no whole number cannot be typed, and a value beyond
/// the range is brought back into it as the user leaves the control.
class TDBSpinEdit : public TFieldControl<QSpinBox> {
    Q_OBJECT
public:
    explicit TDBSpinEdit(QWidget* parent = nullptr);
    int MinValue() const { return minimum(); }
    void SetMinValue(int value) { setMinimum(value); }
    int MaxValue() const { return maximum(); }
    void SetMaxValue(int value) { setMaximum(value); }
    int Increment() const { return singleStep(); }
    void SetIncrement(int step) { setSingleStep(step); }
    int Value() const { return value(); }
    /// Sets the value as the user would (clamped to the range; it puts the data set in edit).
    void SetValue(int value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    bool Modified() const { return link_.Modified(); }

    TNotifyEvent OnChange;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showField();
    void userChanged();
    void updateLook();
    bool readOnly_ = false;
    bool showing_ = false;
};
