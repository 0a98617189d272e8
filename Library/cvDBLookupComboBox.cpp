#include "Library/cvDBLookupComboBox.h"

#include "Library/cvDBRecordEditFrm.h"
#include "Library/cvImageList.h"
#include "Library/cvStrUtils.h"

#include "platform/ui/DBGrid.h"
#include "platform/ui/ToolBar.h"

#include <QEvent>

// ---- TcvBoundLabel -------------------------------------------------------------------------

TcvBoundLabel::TcvBoundLabel(QWidget* parent) : TLabel(parent) {}

void TcvBoundLabel::SetCaption(const QString& caption) {
    setText(caption);
    adjustSize();
}

void TcvBoundLabel::changeEvent(QEvent* event) {
    TLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange && !text().isEmpty())
        adjustSize();
}

// ---- TcvLabelBinding -----------------------------------------------------------------------

namespace {

// Hidden on purpose (Visible set to False), as opposed to not shown yet.
bool explicitlyHidden(const QWidget* widget) {
    return widget->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
           widget->testAttribute(Qt::WA_WState_Hidden);
}

} // namespace

TcvLabelBinding::TcvLabelBinding(QWidget* control) : QObject(control), control_(control) {
    setupInternalLabel();
    control_->installEventFilter(this);
}

TcvLabelBinding::~TcvLabelBinding() {
    if (label_) {
        label_->removeEventFilter(this);
        delete label_.data();
    }
}

void TcvLabelBinding::setupInternalLabel() {
    if (label_)
        return;
    label_ = new TcvBoundLabel(control_->parentWidget());
    labelWidget_ = label_.data();
    SetOwnerOf(label_, control_);
    label_->SetFocusControl(control_);
    label_->installEventFilter(this);
}

void TcvLabelBinding::SetPosition(TLabelPosition position) {
    if (!label_)
        return;
    position_ = position;
    Place();
}

void TcvLabelBinding::SetSpacing(int spacing) {
    spacing_ = spacing;
    Place();
}

void TcvLabelBinding::SetParent(QWidget* parent) {
    const bool hidden = explicitlyHidden(control_);
    control_->setParent(parent);
    // Qt hides a widget that changes its parent; a control that was not hidden on purpose
    // stays visible, as it does in the component library.
    if (!hidden)
        control_->show();
    if (label_) {
        label_->setParent(parent);
        label_->setVisible(!hidden);
        Place();
    }
}

void TcvLabelBinding::Place() {
    if (!label_)
        return;
    const QRect c = control_->geometry();
    const int lw = label_->width();
    const int lh = label_->height();
    QPoint at;
    switch (position_) {
    case lpAbove:
        at = QPoint(c.x(), c.y() - lh - spacing_);
        break;
    case lpBelow:
        at = QPoint(c.x(), c.y() + c.height() + spacing_);
        break;
    case lpLeft:
        at = QPoint(c.x() - lw - spacing_, c.y() + (c.height() - lh) / 2);
        break;
    case lpRight:
        at = QPoint(c.x() + c.width() + spacing_, c.y() + (c.height() - lh) / 2);
        break;
    }
    if (label_->pos() != at)
        label_->move(at);
}

bool TcvLabelBinding::eventFilter(QObject* watched, QEvent* event) {
    // The label is compared as a plain widget and placed only while it is whole: a label freed
    // on its own still sends events from its QWidget destructor.
    if (watched == labelWidget_) {
        if (event->type() == QEvent::Resize && qobject_cast<TcvBoundLabel*>(watched))
            Place();
        return false;
    }
    if (watched != control_ || !label_)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        Place();
        break;
    case QEvent::ShowToParent:
        // A label without a parent would show as a window of its own.
        if (label_->parentWidget())
            label_->setVisible(true);
        break;
    case QEvent::HideToParent:
        label_->setVisible(false);
        break;
    case QEvent::EnabledChange:
        label_->setEnabled(control_->isEnabled());
        break;
    case QEvent::LayoutDirectionChange:
        label_->setLayoutDirection(control_->layoutDirection());
        break;
    case QEvent::ParentChange:
        if (label_->parentWidget() != control_->parentWidget()) {
            label_->setParent(control_->parentWidget());
            label_->setVisible(!control_->isHidden());
            Place();
        }
        break;
    default:
        break;
    }
    return false;
}

// ---- the four controls ---------------------------------------------------------------------

TcvDBEdit::TcvDBEdit(QWidget* parent) : TDBEdit(parent), binding_(new TcvLabelBinding(this)) {}

void TcvDBEdit::SetBounds(int left, int top, int width, int height) {
    setGeometry(left, top, width, height);
    binding_->Place();
}

TcvDBMemo::TcvDBMemo(QWidget* parent) : TDBMemo(parent), binding_(new TcvLabelBinding(this)) {}

void TcvDBMemo::SetBounds(int left, int top, int width, int height) {
    setGeometry(left, top, width, height);
    binding_->Place();
}

TcvDBComboBox::TcvDBComboBox(QWidget* parent) : TDBComboBox(parent), binding_(new TcvLabelBinding(this)) {}

void TcvDBComboBox::SetBounds(int left, int top, int width, int height) {
    setGeometry(left, top, width, height);
    binding_->Place();
}

TcvDBLookupComboBox::TcvDBLookupComboBox(QWidget* parent)
    : TDBLookupComboBox(parent), binding_(new TcvLabelBinding(this)) {
    OnMouseDown = [this](QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
        MouseDown(Sender, Button, Shift, X, Y);
    };
}

void TcvDBLookupComboBox::SetBounds(int left, int top, int width, int height) {
    (void)height; // the box keeps the height its font gives it
    setGeometry(left, top, width, this->height());
    binding_->Place();
}

void TcvDBLookupComboBox::MouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                    int X, int Y) {
    (void)Sender;
    (void)Shift;
    (void)X;
    (void)Y;
    if (Button != Qt::RightButton || !allowRecordAdd_)
        return;
    struct FreeEditor {
        ~FreeEditor() {
            delete RecordEditor.data();
            RecordEditor = nullptr;
        }
    } freeEditor;
    RecordEditor = new TRecordEditor(this);
    TRecordEditor* editor = RecordEditor.data();
    editor->ToolBar1->SetImages(Images());
    editor->ToolBar1->SetDisabledImages(DisabledImages());
    editor->ToolBar1->SetHotImages(HotImages());
    editor->cvDbActionList1->SetImages(Images());
    editor->SetDataSource(ListSource());
    editor->SetCaption(Capitalize(EditLabel() ? EditLabel()->Caption() : QString()));

    // The grid keeps only the list field. Hiding is done on the list table's own fields, so
    // they stay hidden for every other view of that table.
    TDBGrid* grid = editor->DBGrid1;
    while (grid->Columns().Count() > 1) {
        TColumn* second = grid->Columns()[1];
        TField* hide = second->FieldName() != ListField() ? second->Field() : grid->Columns()[0]->Field();
        if (!hide)
            break;
        const int before = grid->Columns().Count();
        hide->SetVisible(false);
        grid->LayoutChanged();
        if (grid->Columns().Count() >= before)
            break; // columns the program fixed do not follow the fields
    }
    if (grid->Columns().Count() > 0)
        grid->Columns()[0]->SetWidth(editor->frameGeometry().width());
    editor->ShowModal();
}
