// Standard controls with the component library's event rules: a combo box whose OnChange fires
// on user changes only, edits and check boxes whose OnChange also reports programmatic changes,
// labels with a focus control, and panels. The tool-bar controls are thin kinds of these, so
// that the smart forms' class-name rules can size them apart.
#pragma once

#include "platform/ui/Component.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>

/// A combo box. OnChange runs when the user picks an item or edits the text, never when the
/// program sets the index or text.
class TComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);

    int ItemIndex() const { return currentIndex(); }
    /// Sets the index without running OnChange.
    void SetItemIndex(int index);
    QString Text() const { return currentText(); }
    /// Sets the text (editable boxes) or picks the matching item, without running OnChange.
    void SetText(const QString& text);
    QStringList Items() const;
    void SetItems(const QStringList& items);
    /// Longest text the user may type; 0 means no limit.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);
    /// The flat look of the extended combo boxes.
    bool Flat() const { return !hasFrame(); }
    void SetFlat(bool flat) { setFrame(!flat); }
    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }

    TNotifyEvent OnChange;
    /// Runs just before the list drops down (a handler may refill it).
    TNotifyEvent OnDropDown;

    void showPopup() override;

private:
    void userChanged();
    int maxLength_ = 0;
    bool settingProgrammatically_ = false;
};

/// A combo box for a tool bar (the main window's filter boxes): a smart form makes it as wide
/// as its MaxLength asks, gives it the form's flat look and fits its tool-bar panel around it.
class TLMDComboBox : public TComboBox {
    Q_OBJECT
public:
    using TComboBox::TComboBox;
};

/// A font-name combo box for a tool bar: its items are the installed font families. A smart
/// form gives it the form's flat look and fits its tool-bar panel around it.
class TLMDRichFontComboBox : public TComboBox {
    Q_OBJECT
public:
    explicit TLMDRichFontComboBox(QWidget* parent = nullptr);
};

/// A combo box for a rich-text editor's tool bar: a smart form fits its tool-bar panel around it.
class TWPComboBox : public TComboBox {
    Q_OBJECT
public:
    using TComboBox::TComboBox;
};

/// A one-line edit. OnChange runs on every change of the text, the program's included.
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);
    QString Text() const { return text(); }
    void SetText(const QString& text) { setText(text); }
    int MaxLength() const { return maxLength(); }
    void SetMaxLength(int length) { setMaxLength(length > 0 ? length : 32767); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }

    TNotifyEvent OnChange;
};

/// A one-line edit for a tool bar: a smart form fits its tool-bar panel around it.
class TLMDEdit : public TEdit {
    Q_OBJECT
public:
    using TEdit::TEdit;
};

/// A plain multi-line text. OnChange runs on every change, the program's included.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);
    QString Text() const { return toPlainText(); }
    void SetText(const QString& text) { setPlainText(text); }
    /// The lines of the text.
    QStringList Lines() const;
    void SetLines(const QStringList& lines) { setPlainText(lines.join(QLatin1Char('\n'))); }

    TNotifyEvent OnChange;
};

/// A check box. OnClick runs on every change of the state, the program's included (as the
/// component library does).
class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent = nullptr);
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked) { setChecked(checked); }
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }

    TNotifyEvent OnClick;
};

/// A label; its accelerator focuses FocusControl.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    QWidget* FocusControl() const { return buddy(); }
    void SetFocusControl(QWidget* control) { setBuddy(control); }
};

/// A panel: a container with a bevel. ParentBackground off makes it draw its own background.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    bool ParentBackground() const { return !autoFillBackground(); }
    void SetParentBackground(bool parentBackground) { setAutoFillBackground(!parentBackground); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};
