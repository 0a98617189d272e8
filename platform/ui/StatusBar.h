// The component library's status bar: panels of fixed width laid out left to right (the last
// one reaching the right edge), text or owner-drawn, and an automatic hint panel.
#pragma once

#include "platform/ui/Component.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TStatusBar;

enum TStatusPanelStyle { psText, psOwnerDraw };
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };

/// One panel of a status bar.
class TStatusPanel {
public:
    explicit TStatusPanel(TStatusBar* bar) : bar_(bar) {}
    QString Text() const { return text_; }
    void SetText(const QString& text);
    int Width() const { return width_; }
    void SetWidth(int width);
    TStatusPanelStyle Style() const { return style_; }
    void SetStyle(TStatusPanelStyle style);
    TStatusPanelBevel Bevel() const { return bevel_; }
    void SetBevel(TStatusPanelBevel bevel);
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);
    /// The panel's place in the bar's panels.
    int Index() const;

private:
    TStatusBar* bar_;
    QString text_;
    int width_ = 50;
    TStatusPanelStyle style_ = psText;
    TStatusPanelBevel bevel_ = pbLowered;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

/// The panels of a status bar, owned by it.
class TStatusPanels {
public:
    explicit TStatusPanels(TStatusBar* bar) : bar_(bar) {}
    int Count() const { return static_cast<int>(items_.size()); }
    /// The panel at `index`; throws EListError outside 0..Count()-1.
    TStatusPanel* Items(int index) const;
    TStatusPanel* operator[](int index) const { return Items(index); }
    TStatusPanel* Add();
    void Clear();
    int IndexOf(const TStatusPanel* panel) const;

private:
    TStatusBar* bar_;
    std::vector<std::unique_ptr<TStatusPanel>> items_;
};

/// The draw-panel handler: (status bar, panel, painter set up like the bar's canvas, rectangle).
/// The painter's brush holds the bar's background colour and its font the bar's font.
using TDrawPanelEvent =
    std::function<void(TStatusBar* StatusBar, TStatusPanel* Panel, QPainter& Canvas, const QRect& Rect)>;

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);

    TStatusPanels& Panels() { return panels_; }
    const TStatusPanels& Panels() const { return panels_; }

    /// One simple panel over the whole bar instead of the panels.
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool simple);
    QString SimpleText() const { return simpleText_; }
    void SetSimpleText(const QString& text);

    /// With AutoHint the bar shows the program's current hint (through OnHint when set).
    bool AutoHint() const { return autoHint_; }
    void SetAutoHint(bool autoHint);

    int Height() const { return height(); }
    /// Fixes the bar's height.
    void SetHeight(int height) { setFixedHeight(height); }

    /// The rectangle of panel `index` in the bar's coordinates.
    QRect PanelRect(int index) const;
    /// How often the bar was painted since it was made (for checks of repaint economy).
    int PaintCount() const { return paintCount_; }

    TDrawPanelEvent OnDrawPanel;
    TNotifyEvent OnHint;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void hintChanged(const QString& hint);

    TStatusPanels panels_;
    bool simplePanel_ = false;
    QString simpleText_;
    bool autoHint_ = false;
    int paintCount_ = 0;
};
