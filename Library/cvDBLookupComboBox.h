// Data-aware controls that carry their own caption label: an edit, a memo, a combo box and a
// lookup combo box. The label stands beside its control at a chosen side and distance, shares
// its parent, and shows, hides, enables and mirrors itself with it. A right click on the
// lookup combo box opens the record editor on the box's list table, so that a user can add,
// change or delete the entries of the list without leaving the window.
#pragma once

#include "Library/cvImageList.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DBControls.h"

#include <QPointer>

/// The side of its control on which a caption label stands.
enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

/// The caption label of a captioned control. The control creates and frees it; its accelerator
/// key focuses the control.
class TcvBoundLabel : public TLabel {
    Q_OBJECT
public:
    explicit TcvBoundLabel(QWidget* parent = nullptr);
    /// Sets the caption and fits the label's size to it (the label sizes itself to its text).
    void SetCaption(const QString& caption);
    int Width() const { return width(); }
    void SetWidth(int width) { resize(width, height()); }
    int Height() const { return height(); }
    void SetHeight(int height) { resize(width(), height); }
    int HelpContext() const { return HelpContextOf(this); }
    void SetHelpContext(int helpContext) { SetHelpContextOf(this, helpContext); }

protected:
    /// A new font (the window's menu font, set when the window is created) fits the label's
    /// size to its caption again, so the caption is never cut.
    void changeEvent(QEvent* event) override;
};

/// Where a captioned control's label stands, and the work of keeping it there: the label is
/// placed again whenever the control moves or is resized, goes with the control to a new
/// parent, and takes its visibility, enabled state and layout direction.
class TcvLabelBinding : public QObject {
    Q_OBJECT
public:
    /// Creates the label of `control` (position lpAbove, spacing 3).
    explicit TcvLabelBinding(QWidget* control);
    ~TcvLabelBinding() override;

    /// The label; nullptr once it was freed apart from its control.
    TcvBoundLabel* Label() const { return label_.data(); }
    TLabelPosition Position() const { return position_; }
    /// Stores the side and places the label; without a label nothing happens (not even the
    /// value is stored).
    void SetPosition(TLabelPosition position);
    int Spacing() const { return spacing_; }
    /// Stores the gap and places the label again.
    void SetSpacing(int spacing);
    /// Gives the control a new parent; the label follows and becomes visible.
    void SetParent(QWidget* parent);
    /// Puts the label at its place beside the control.
    void Place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupInternalLabel();
    QWidget* control_;
    QPointer<TcvBoundLabel> label_;
    /// The same label as the event filter watches it.
    QPointer<QWidget> labelWidget_;
    TLabelPosition position_ = lpAbove;
    int spacing_ = 3;
};

/// Declares the members every captioned control has; the binding does the work.
#define CV_CAPTIONED_CONTROL_MEMBERS                                                                         \
public:                                                                                                      \
    /** The caption label (nullptr once it was freed apart from the control). */                             \
    TcvBoundLabel* EditLabel() const {                                                                       \
        return binding_->Label();                                                                            \
    }                                                                                                        \
    TLabelPosition LabelPosition() const {                                                                   \
        return binding_->Position();                                                                         \
    }                                                                                                        \
    void SetLabelPosition(TLabelPosition position) {                                                         \
        binding_->SetPosition(position);                                                                     \
    }                                                                                                        \
    int LabelSpacing() const {                                                                               \
        return binding_->Spacing();                                                                          \
    }                                                                                                        \
    void SetLabelSpacing(int spacing) {                                                                      \
        binding_->SetSpacing(spacing);                                                                       \
    }                                                                                                        \
    /** Gives the control a new parent; its label goes with it and becomes visible. */                       \
    void SetParent(QWidget* parent) {                                                                        \
        binding_->SetParent(parent);                                                                         \
    }                                                                                                        \
    /** The component's name. */                                                                             \
    QString Name() const {                                                                                   \
        return objectName();                                                                                 \
    }                                                                                                        \
    void SetName(const QString& name) {                                                                      \
        setObjectName(name);                                                                                 \
    }                                                                                                        \
    int Left() const {                                                                                       \
        return x();                                                                                          \
    }                                                                                                        \
    int Top() const {                                                                                        \
        return y();                                                                                          \
    }                                                                                                        \
    int Width() const {                                                                                      \
        return width();                                                                                      \
    }                                                                                                        \
    int Height() const {                                                                                     \
        return height();                                                                                     \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    TcvLabelBinding* binding_;

/// A captioned data-aware edit.
class TcvDBEdit : public TDBEdit {
    Q_OBJECT
    Q_PROPERTY(int LabelSpacing READ LabelSpacing WRITE SetLabelSpacing)
    Q_PROPERTY(bool NewRecord READ NewRecord WRITE SetNewRecord)
    CV_CAPTIONED_CONTROL_MEMBERS
public:
    explicit TcvDBEdit(QWidget* parent = nullptr);
    /// Moves and sizes the control, then places the label again.
    void SetBounds(int left, int top, int width, int height);
    /// Kept with the form; nothing reads it.
    bool NewRecord() const { return newRecord_; }
    void SetNewRecord(bool newRecord) { newRecord_ = newRecord; }

private:
    bool newRecord_ = false;
};

/// A captioned data-aware memo.
class TcvDBMemo : public TDBMemo {
    Q_OBJECT
    Q_PROPERTY(int LabelSpacing READ LabelSpacing WRITE SetLabelSpacing)
    CV_CAPTIONED_CONTROL_MEMBERS
public:
    explicit TcvDBMemo(QWidget* parent = nullptr);
    /// Moves and sizes the control, then places the label again.
    void SetBounds(int left, int top, int width, int height);
};

/// A captioned data-aware combo box.
class TcvDBComboBox : public TDBComboBox {
    Q_OBJECT
    Q_PROPERTY(int LabelSpacing READ LabelSpacing WRITE SetLabelSpacing)
    CV_CAPTIONED_CONTROL_MEMBERS
public:
    explicit TcvDBComboBox(QWidget* parent = nullptr);
    /// Moves and sizes the control, then places the label again.
    void SetBounds(int left, int top, int width, int height);
};

/// A captioned data-aware lookup combo box whose right click edits its list table.
class TcvDBLookupComboBox : public TDBLookupComboBox {
    Q_OBJECT
    Q_PROPERTY(int LabelSpacing READ LabelSpacing WRITE SetLabelSpacing)
    Q_PROPERTY(bool AllowRecordAdd READ AllowRecordAdd WRITE SetAllowRecordAdd)
    CV_CAPTIONED_CONTROL_MEMBERS
public:
    /// Makes the box with AllowRecordAdd on and MouseDown as its OnMouseDown handler.
    explicit TcvDBLookupComboBox(QWidget* parent = nullptr);
    /// Moves the box and sets its width, keeping its own fixed height; then places the label.
    void SetBounds(int left, int top, int width, int height);
    /// A right click opens the record editor on the list table.
    bool AllowRecordAdd() const { return allowRecordAdd_; }
    void SetAllowRecordAdd(bool allow) { allowRecordAdd_ = allow; }
    /// Pictures for the record editor's tool bar (normal, disabled, hot) and its actions.
    TcvImageList* Images() const { return images_.data(); }
    void SetImages(TcvImageList* images) { images_ = images; }
    TcvImageList* DisabledImages() const { return disabledImages_.data(); }
    void SetDisabledImages(TcvImageList* images) { disabledImages_ = images; }
    TcvImageList* HotImages() const { return hotImages_.data(); }
    void SetHotImages(TcvImageList* images) { hotImages_ = images; }

    /// The right-click record editor: with the right button and AllowRecordAdd, shows
    /// TRecordEditor modally on the list table, reduced to the list field; any other press does
    /// nothing. The editor is freed (and RecordEditor cleared) however the dialog ends.
    void MouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);

private:
    bool allowRecordAdd_ = true;
    QPointer<TcvImageList> images_;
    QPointer<TcvImageList> disabledImages_;
    QPointer<TcvImageList> hotImages_;
};
