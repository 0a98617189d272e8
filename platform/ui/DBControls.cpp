#include "platform/ui/DBControls.h"

#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>

#include <climits>

// ---- TFieldDataLink ------------------------------------------------------------------------

void TFieldDataLink::SetFieldName(const QString& name) {
    fieldName_ = name;
    reload();
}

TField* TFieldDataLink::Field() const {
    TDataSet* dataSet = DataSet();
    if (!dataSet || !dataSet->Active() || fieldName_.isEmpty())
        return nullptr;
    return dataSet->FindField(fieldName_);
}

bool TFieldDataLink::CannotEdit() const {
    TField* field = Field();
    return !field || field->ReadOnly() || !DataSet()->CanModify();
}

bool TFieldDataLink::UserChanged() {
    if (CannotEdit())
        return false;
    if (!Editing()) {
        // The data set tells every control to show the row again when it enters edit; this
        // control keeps what the user just typed.
        beginning_ = true;
        try {
            Edit();
        } catch (...) {
            beginning_ = false;
            throw;
        }
        beginning_ = false;
        if (!Editing())
            return false;
    }
    modified_ = true;
    return true;
}

void TFieldDataLink::UpdateRecord() {
    if (!modified_ || !OnUpdateData || !Field() || !Editing())
        return;
    writing_ = true;
    try {
        OnUpdateData();
    } catch (...) {
        // The value did not convert: it stays in the control, still to be written.
        writing_ = false;
        throw;
    }
    writing_ = false;
    modified_ = false;
}

void TFieldDataLink::reload() {
    if (beginning_)
        return;
    modified_ = false;
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::ActiveChanged() {
    reload();
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::DataSetChanged() {
    reload();
}

void TFieldDataLink::RecordChanged(TField* field) {
    if (writing_)
        return;
    if (field == nullptr || field == Field())
        reload();
}

void TFieldDataLink::EditingChanged() {
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::UpdateData() {
    UpdateRecord();
}

namespace {

void reportMouseDown(const TMouseEvent& handler, QObject* sender, QMouseEvent* event) {
    if (!handler)
        return;
    const QPoint at = event->position().toPoint();
    GuardedCall([&] { handler(sender, event->button(), event->modifiers(), at.x(), at.y()); }, sender);
}

// Runs a control's change handler, reporting what it throws like any other event.
void notifyChange(const TNotifyEvent& handler, QObject* sender) {
    if (handler)
        GuardedCall([&] { handler(sender); }, sender);
}

// The user changed a control's value: answers whether the control may keep it (it may not when
// the control or the field is read-only, or the data set would not enter edit).
bool userMayChange(TFieldDataLink& link, bool readOnly, QObject* control) {
    bool keep = false;
    if (!readOnly)
        GuardedCall([&] { keep = link.UserChanged(); }, control);
    return keep;
}

// A pick or a click goes into the field at once; answers whether it was stored.
bool storeUserChange(TFieldDataLink& link, bool readOnly, QObject* control) {
    bool stored = false;
    if (!readOnly)
        GuardedCall(
            [&] {
                if (link.UserChanged()) {
                    link.UpdateRecord();
                    stored = true;
                }
            },
            control);
    return stored;
}

QStringList itemTexts(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

// Keys of the list table and the data set's field may come as different integer kinds.
bool sameKey(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return false;
    bool okA = false;
    bool okB = false;
    const qlonglong na = a.toLongLong(&okA);
    const qlonglong nb = b.toLongLong(&okB);
    if (okA && okB)
        return na == nb;
    return a.toString() == b.toString();
}

// The entry of a key, or -1 when the list has none.
int keyIndex(const QVector<QVariant>& keys, const QVariant& key) {
    for (int i = 0; i < keys.size(); ++i)
        if (sameKey(keys[i], key))
            return i;
    return -1;
}

} // namespace

// ---- TDBEdit -------------------------------------------------------------------------------

TDBEdit::TDBEdit(QWidget* parent) : TFieldControl(parent) {
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] { link_.Field()->SetAsString(text()); };
    link_.OnEditingChange = [this] { updateLook(); };
    connect(this, &QLineEdit::textEdited, this, [this] { userEdited(); });
    connect(this, &QLineEdit::textChanged, this, [this] { notifyChange(OnChange, this); });
    updateLook();
}

void TDBEdit::SetText(const QString& value) {
    if (!link_.UserChanged()) {
        showField();
        return;
    }
    showing_ = true;
    setText(value);
    showing_ = false;
}

void TDBEdit::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    updateLook();
}

void TDBEdit::showField() {
    TField* field = link_.Field();
    showing_ = true;
    setMaxLength(field && field->DataType() == ftString && field->Size() > 0 ? field->Size() : 32767);
    setText(field ? field->AsString() : QString());
    // A value longer than the box shows from its start, as it reads (setText leaves the caret,
    // and so the view, at its end). A box the user is in keeps the caret and selection its
    // window gives it.
    if (!hasFocus())
        setCursorPosition(0);
    showing_ = false;
    updateLook();
}

void TDBEdit::userEdited() {
    if (showing_)
        return;
    const int cursor = cursorPosition();
    const QString typed = text();
    if (!userMayChange(link_, readOnly_, this)) {
        showField();
        return;
    }
    if (text() != typed) {
        showing_ = true;
        setText(typed);
        setCursorPosition(cursor);
        showing_ = false;
    }
}

void TDBEdit::updateLook() {
    setReadOnly(readOnly_ || link_.CannotEdit());
}

void TDBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    GuardedCall([this] { link_.UpdateRecord(); }, this);
}

void TDBEdit::mousePressEvent(QMouseEvent* event) {
    reportMouseDown(OnMouseDown, this, event);
    QLineEdit::mousePressEvent(event);
}

// ---- TDBMemo -------------------------------------------------------------------------------

TDBMemo::TDBMemo(QWidget* parent) : TFieldControl(parent) {
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] { link_.Field()->SetAsString(toPlainText()); };
    link_.OnEditingChange = [this] { updateLook(); };
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!showing_)
            userEdited();
        notifyChange(OnChange, this);
    });
    updateLook();
}

void TDBMemo::SetText(const QString& value) {
    if (!link_.UserChanged()) {
        showField();
        return;
    }
    showing_ = true;
    setPlainText(value);
    showing_ = false;
}

void TDBMemo::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    updateLook();
}

void TDBMemo::showField() {
    TField* field = link_.Field();
    const QString value = field ? field->AsString() : QString();
    if (value != toPlainText()) {
        showing_ = true;
        setPlainText(value);
        showing_ = false;
    }
    updateLook();
}

void TDBMemo::userEdited() {
    if (!userMayChange(link_, readOnly_, this))
        showField();
}

void TDBMemo::updateLook() {
    setReadOnly(readOnly_ || link_.CannotEdit());
}

void TDBMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    GuardedCall([this] { link_.UpdateRecord(); }, this);
}

void TDBMemo::mousePressEvent(QMouseEvent* event) {
    reportMouseDown(OnMouseDown, this, event);
    QPlainTextEdit::mousePressEvent(event);
}

// ---- TDBComboBox ---------------------------------------------------------------------------

TDBComboBox::TDBComboBox(QWidget* parent) : TFieldControl(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] { link_.Field()->SetAsString(currentText()); };
    link_.OnEditingChange = [this] { updateLook(); };
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { userEdited(text); });
    connect(this, &QComboBox::activated, this, [this](int index) { userEdited(itemText(index)); });
    connect(this, &QComboBox::currentTextChanged, this, [this] {
        if (!showing_)
            notifyChange(OnChange, this);
    });
    updateLook();
}

QStringList TDBComboBox::Items() const {
    return itemTexts(*this);
}

void TDBComboBox::SetItems(const QStringList& items) {
    const QString shown = currentText();
    showing_ = true;
    clear();
    addItems(items);
    setCurrentIndex(-1);
    setEditText(shown);
    showing_ = false;
}

void TDBComboBox::SetText(const QString& value) {
    if (!link_.UserChanged()) {
        showField();
        return;
    }
    showing_ = true;
    setEditText(value);
    showing_ = false;
}

void TDBComboBox::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    updateLook();
}

void TDBComboBox::showField() {
    TField* field = link_.Field();
    const QString value = field ? field->AsString() : QString();
    showing_ = true;
    const int index = findText(value);
    setCurrentIndex(index);
    setEditText(value);
    showing_ = false;
    updateLook();
}

void TDBComboBox::userEdited(const QString& text) {
    if (showing_)
        return;
    if (!userMayChange(link_, readOnly_, this)) {
        showField();
        return;
    }
    if (currentText() != text) {
        showing_ = true;
        setEditText(text);
        showing_ = false;
    }
}

void TDBComboBox::updateLook() {
    lineEdit()->setReadOnly(readOnly_ || link_.CannotEdit());
}

void TDBComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    GuardedCall([this] { link_.UpdateRecord(); }, this);
}

void TDBComboBox::mousePressEvent(QMouseEvent* event) {
    reportMouseDown(OnMouseDown, this, event);
    QComboBox::mousePressEvent(event);
}

// ---- TDBCheckBox ---------------------------------------------------------------------------

TDBCheckBox::TDBCheckBox(QWidget* parent) : TFieldControl(parent) {
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] { link_.Field()->SetAsBoolean(isChecked()); };
    connect(this, &QCheckBox::clicked, this, [this](bool checked) { userClicked(checked); });
    connect(this, &QCheckBox::toggled, this, [this] { notifyChange(OnClick, this); });
}

void TDBCheckBox::showField() {
    TField* field = link_.Field();
    bool checked = false;
    if (field && !field->IsNull()) {
        // A stored value that is no boolean shows unchecked rather than failing the redraw.
        try {
            checked = field->AsBoolean();
        } catch (const Exception&) {
            checked = false;
        }
    }
    showing_ = true;
    setChecked(checked);
    showing_ = false;
}

void TDBCheckBox::userClicked(bool checked) {
    (void)checked;
    if (!storeUserChange(link_, readOnly_, this))
        showField();
}

// ---- TDBText -------------------------------------------------------------------------------

TDBText::TDBText(QWidget* parent) : TFieldControl(parent) {
    link_.OnDataChange = [this] {
        TField* field = link_.Field();
        setText(field ? field->AsString() : QString());
    };
}

// ---- TDBLookupComboBox ---------------------------------------------------------------------

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : TFieldControl(parent) {
    setEditable(false);
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] { link_.Field()->SetValue(KeyValue()); };
    listLink_.OnActiveChanged = [this] { ReloadList(); };
    listLink_.OnDataSetChanged = [this] { ReloadList(); };
    listLink_.OnDataSetScrolled = [](int) {}; // moving in the list table changes no entry
    connect(this, &QComboBox::activated, this, [this](int index) { userPicked(index); });
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!showing_)
            notifyChange(OnChange, this);
    });
}

void TDBLookupComboBox::SetListSource(TDataSource* source) {
    listLink_.SetDataSource(source);
    ReloadList();
}

void TDBLookupComboBox::SetKeyField(const QString& name) {
    keyField_ = name;
    ReloadList();
}

void TDBLookupComboBox::SetListField(const QString& name) {
    listField_ = name;
    ReloadList();
}

QVariant TDBLookupComboBox::KeyValue() const {
    const int index = currentIndex();
    return index >= 0 && index < keys_.size() ? keys_[index] : QVariant();
}

QStringList TDBLookupComboBox::Items() const {
    return itemTexts(*this);
}

void TDBLookupComboBox::ReloadList() {
    showing_ = true;
    clear();
    keys_.clear();
    TDataSet* list = listLink_.DataSet();
    if (list && list->Active()) {
        TField* key = list->FindField(keyField_.isEmpty() ? listField_ : keyField_);
        TField* shown = list->FindField(listField_.isEmpty() ? keyField_ : listField_);
        if (key && shown) {
            while (!list->AllRowsFetched() && list->FetchNextBlock()) {
            }
            for (int row = 0; row < list->RowsFetched(); ++row) {
                keys_.append(list->RowValue(row, key->Index()));
                addItem(list->RowText(row, shown->Index()));
            }
        }
    }
    showing_ = false;
    showField();
}

void TDBLookupComboBox::showField() {
    TField* field = link_.Field();
    const int index = field ? keyIndex(keys_, field->Value()) : -1;
    showing_ = true;
    setCurrentIndex(index);
    showing_ = false;
}

void TDBLookupComboBox::userPicked(int index) {
    (void)index;
    if (!storeUserChange(link_, readOnly_, this))
        showField();
}

void TDBLookupComboBox::mousePressEvent(QMouseEvent* event) {
    reportMouseDown(OnMouseDown, this, event);
    // Only the left button opens the list; a right click is the handler's alone.
    if (event->button() == Qt::LeftButton)
        QComboBox::mousePressEvent(event);
    else
        event->accept();
}

// ---- TDBRadioGroup -------------------------------------------------------------------------

TDBRadioGroup::TDBRadioGroup(QWidget* parent) : TFieldControl(parent) {
    new QGridLayout(this);
    group_.setExclusive(true);
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] {
        const int index = ItemIndex();
        if (index >= 0)
            link_.Field()->SetAsString(valueOf(index));
    };
    connect(&group_, &QButtonGroup::idClicked, this, [this](int index) { userPicked(index); });
}

void TDBRadioGroup::SetItems(const QStringList& items) {
    items_ = items;
    for (QRadioButton* button : buttons_) {
        group_.removeButton(button);
        delete button;
    }
    buttons_.clear();
    shownIndex_ = -1;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(QStringLiteral("Item%1").arg(i));
        group_.addButton(button, i);
        buttons_.push_back(button);
    }
    layOut();
    showField();
}

void TDBRadioGroup::SetValues(const QStringList& values) {
    values_ = values;
    showField();
}

void TDBRadioGroup::SetColumns(int columns) {
    columns_ = std::max(1, columns);
    layOut();
}

QRadioButton* TDBRadioGroup::Button(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[index] : nullptr;
}

int TDBRadioGroup::ItemIndex() const {
    return group_.checkedId();
}

QString TDBRadioGroup::Value() const {
    const int index = ItemIndex();
    return index >= 0 ? valueOf(index) : QString();
}

QString TDBRadioGroup::valueOf(int index) const {
    return index < values_.size() ? values_[index] : items_.value(index);
}

void TDBRadioGroup::SetItemIndex(int index) {
    if (index < 0 || index >= int(buttons_.size()))
        return;
    buttons_[index]->setChecked(true);
    userPicked(index);
}

void TDBRadioGroup::layOut() {
    auto* grid = static_cast<QGridLayout*>(layout());
    // Items fill the columns top to bottom, as many rows as the widest column needs.
    const int count = int(buttons_.size());
    const int rows = std::max(1, (count + columns_ - 1) / columns_);
    for (int i = 0; i < count; ++i) {
        grid->removeWidget(buttons_[i]);
        grid->addWidget(buttons_[i], i % rows, i / rows);
    }
}

void TDBRadioGroup::showField() {
    TField* field = link_.Field();
    int index = -1;
    if (field && !field->IsNull()) {
        const QString stored = field->AsString().trimmed();
        for (int i = 0; i < items_.size() && index < 0; ++i)
            if (valueOf(i).trimmed() == stored)
                index = i;
    }
    showIndex(index);
}

void TDBRadioGroup::setButtons(int index) {
    if (index < 0) {
        // An exclusive group keeps one button checked: let go of it for a moment.
        group_.setExclusive(false);
        for (QRadioButton* button : buttons_)
            button->setChecked(false);
        group_.setExclusive(true);
    } else if (index < int(buttons_.size())) {
        buttons_[index]->setChecked(true);
    }
}

void TDBRadioGroup::showIndex(int index) {
    setButtons(index);
    if (index != shownIndex_) {
        shownIndex_ = index;
        notifyChange(OnChange, this);
    }
}

void TDBRadioGroup::userPicked(int index) {
    (void)index;
    if (!storeUserChange(link_, readOnly_, this)) {
        // Refused: the pick is undone and the group shows what the field holds.
        setButtons(shownIndex_);
        showField();
        return;
    }
    showIndex(ItemIndex());
}

// ---- TDBSpinEdit ---------------------------------------------------------------------------

TDBSpinEdit::TDBSpinEdit(QWidget* parent) : TFieldControl(parent) {
    setRange(INT_MIN, INT_MAX);
    // A value typed beyond the range is brought to the nearest end when the user leaves it.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    link_.OnDataChange = [this] { showField(); };
    link_.OnUpdateData = [this] {
        interpretText();
        link_.Field()->SetAsInteger(value());
    };
    link_.OnEditingChange = [this] { updateLook(); };
    connect(this, &QSpinBox::valueChanged, this, [this] {
        if (!showing_)
            userChanged();
        notifyChange(OnChange, this);
    });
    updateLook();
}

void TDBSpinEdit::SetValue(int value) {
    setValue(value);
}

void TDBSpinEdit::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    updateLook();
}

void TDBSpinEdit::showField() {
    TField* field = link_.Field();
    qint64 stored = minimum();
    if (field && !field->IsNull()) {
        // A stored value that is no whole number shows the lowest value rather than failing the
        // redraw; the row keeps it until the user changes the control.
        try {
            stored = field->AsInteger();
        } catch (const Exception&) {
            stored = minimum();
        }
    }
    showing_ = true;
    setValue(int(std::clamp<qint64>(stored, minimum(), maximum())));
    showing_ = false;
    updateLook();
}

void TDBSpinEdit::userChanged() {
    if (!userMayChange(link_, readOnly_, this))
        showField();
}

void TDBSpinEdit::updateLook() {
    setReadOnly(readOnly_ || link_.CannotEdit());
}

void TDBSpinEdit::focusOutEvent(QFocusEvent* event) {
    QSpinBox::focusOutEvent(event);
    GuardedCall([this] { link_.UpdateRecord(); }, this);
}
