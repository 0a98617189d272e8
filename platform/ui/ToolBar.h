// Tool bars laid out left to right, tool buttons whose three pictures (normal, hot, disabled)
// come from the bar's three image lists by index, and a control bar with movable bands.
#pragma once

#include "platform/ui/ActionList.h"
#include "platform/ui/Component.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImageList.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>

#include <functional>

class TToolBar;

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

/// A tool button: a graphic control on a tool bar. Linked to an action it shows the action's
/// caption, hint, picture and enabled state and runs the action when clicked.
class TToolButton : public QAbstractButton {
    Q_OBJECT
public:
    /// Which of its three pictures the button shows.
    enum TPictureState { psNormal, psHot, psDisabled };

    explicit TToolButton(QWidget* parent = nullptr);

    TToolButtonStyle Style() const { return style_; }
    void SetStyle(TToolButtonStyle style);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    QString Hint() const;
    void SetHint(const QString& hint);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    int Width() const { return width(); }
    void SetWidth(int width);

    /// The linked action (not owned); null unlinks.
    TAction* Action() const { return action_.data(); }
    void SetAction(TAction* action);

    /// The tool bar the button sits on (null elsewhere).
    TToolBar* ToolBar() const;
    /// The picture state the button is in now.
    TPictureState PictureState() const;
    /// The image list of a state, as the tool bar gives it (null when the bar has none).
    TImageList* ImagesFor(TPictureState state) const;

    TNotifyEvent OnClick;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void actionChanged();
    void clickedByUser();

    TToolButtonStyle style_ = tbsButton;
    int imageIndex_ = -1;
    int width_ = -1;
    bool hot_ = false;
    QPointer<TAction> action_;
    QString actionHint_; // the action's hint last copied
};

/// A tool bar: its controls laid out left to right in creation order, starting at Indent.
class TToolBar : public QFrame {
    Q_OBJECT
public:
    explicit TToolBar(QWidget* parent = nullptr);

    int Indent() const { return indent_; }
    void SetIndent(int indent);
    int ButtonWidth() const { return buttonWidth_; }
    int ButtonHeight() const { return buttonHeight_; }
    /// Sets the size of the buttons (separators keep their width).
    void SetButtonSize(int width, int height);

    TImageList* Images() const { return images_.data(); }
    void SetImages(TImageList* images);
    TImageList* HotImages() const { return hotImages_.data(); }
    void SetHotImages(TImageList* images);
    TImageList* DisabledImages() const { return disabledImages_.data(); }
    void SetDisabledImages(TImageList* images);

    /// The bar's controls in order (hidden ones included).
    QList<QWidget*> Controls() const;
    int ControlCount() const { return static_cast<int>(Controls().size()); }

    int Width() const { return width(); }
    /// Fixes the bar's width.
    void SetWidth(int width) { setFixedWidth(width); }

    /// Lays the controls out again.
    void Realign();

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void imagesChanged();

    int indent_ = 0;
    int buttonWidth_ = 23;
    int buttonHeight_ = 22;
    QPointer<TImageList> images_;
    QPointer<TImageList> hotImages_;
    QPointer<TImageList> disabledImages_;
};

/// The can-resize handler of a control bar: may change the new size or refuse the resize.
using TCanResizeEvent = std::function<void(QObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;

/// A control bar: bands (its child controls) in rows of RowSize pixels; the bands can be
/// moved, and every change of its size asks OnCanResize first.
class TControlBar : public QFrame {
    Q_OBJECT
public:
    explicit TControlBar(QWidget* parent = nullptr);

    int RowSize() const { return rowSize_; }
    void SetRowSize(int size);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

    /// Moves a band to a position in the bar (as the user's drag does) and lays the bands out.
    void MoveBand(QWidget* band, int left, int row);
    /// Lays the bands out, asking OnCanResize before the bar changes its size.
    void Realign();

    TCanResizeEvent OnCanResize;

protected:
    bool event(QEvent* event) override;
    /// A band that changes its size is laid out again, so that it wraps instead of reaching
    /// past the bar's edge.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int rowSize_ = 26;
    TCursor cursor_ = crDefault;
    bool realigning_ = false;
};

/// True for controls that cannot hold others (tool buttons, labels, speed buttons): the
/// component library's graphic controls.
bool IsGraphicControl(const QWidget* widget);
