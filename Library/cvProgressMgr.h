// The status-bar progress bar: one panel of a window's status bar becomes a bar with a text
// while a long operation runs on the GUI thread, with the busy cursor meanwhile. The bar is
// repainted only when its visible length changes, so loops may set Value on every row.
#pragma once

#include "platform/ui/Component.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StatusBar.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QPainter;

/// When the bar is repainted: on every timer tick, or when its length changes.
enum TpmMode { pmOnTimer, pmValueChange };

class TcvProgressMgr : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int PanelIndex READ PanelIndex WRITE SetPanelIndex)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(QColor BarColour READ BarColour WRITE SetBarColour)
    Q_PROPERTY(int TimerInterval READ TimerInterval WRITE SetTimerInterval)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(int BarCnrRad READ BarCnrRad WRITE SetBarCnrRad)

public:
    explicit TcvProgressMgr(QObject* owner = nullptr);
    /// Detaches the painting from the status bar when freed while running.
    ~TcvProgressMgr() override;

    /// The status bar whose panel is drawn (not owned).
    TStatusBar* StatusBar() const { return statusBar_.data(); }
    void SetStatusBar(TStatusBar* statusBar) { statusBar_ = statusBar; }
    /// Index of the panel, from 0.
    int PanelIndex() const { return panelIndex_; }
    void SetPanelIndex(int index) { panelIndex_ = index; }
    /// Text drawn over the bar; a changed text while running repaints at once and lets the
    /// program process its pending messages.
    QString Text() const { return text_; }
    void SetText(const QString& text);
    /// Value of an empty bar; writing it also sets Value to the same number.
    int Min() const { return min_; }
    void SetMin(int min);
    /// Value of a full bar.
    int Max() const { return max_; }
    void SetMax(int max) { max_ = max; }
    /// Current position; in pmValueChange mode a running bar repaints only when its length moves.
    int Value() const { return value_; }
    void SetValue(int value);
    TColor BarColour() const { return barColour_; }
    void SetBarColour(const TColor& colour) { barColour_ = colour; }
    /// Interval in ms of the repaint timer (pmOnTimer only).
    int TimerInterval() const { return updateTimer_.interval(); }
    void SetTimerInterval(int interval) { updateTimer_.setInterval(interval); }
    /// Inset in pixels of the bar from the panel's edges.
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int width) { borderWidth_ = width; }
    /// Width and height of the ellipse that rounds the bar's corners.
    int BarCnrRad() const { return barCnrRad_; }
    void SetBarCnrRad(int radius) { barCnrRad_ = radius; }
    TpmMode Mode() const { return mode_; }
    void SetMode(TpmMode mode) { mode_ = mode; }
    /// Screen cursor while running.
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor) { cursor_ = cursor; }

    /// Begins showing the bar (nothing without a status bar or with a panel index outside it).
    void Start(bool ClearLog = false);
    /// Ends the bar, gives the panel back its text and restores the screen cursor.
    void Stop();
    /// Value := Value + 1.
    void IncrementValue() { SetValue(value_ + 1); }
    /// True while the status bar's panel is painted by this manager.
    bool Running() const;
    /// (Value - Min) / (Max - Min); 0 when Max equals Min.
    double GetProgressProportion() const;
    /// The time between start and stop as "h:m:s" without leading zeros; whole days dropped.
    QString ElapsedTimeStr() const;
    /// The text ElapsedTimeStr gives for a run from `start` to `stop`.
    static QString ElapsedTimeText(const QDateTime& start, const QDateTime& stop);

    /// The diagnostic record of starts and stops.
    const QStringList& InternalLog() const { return internalLog_; }
    /// Paints since Start.
    int RefreshCount() const { return refreshCount_; }
    /// Inner width of the panel at the last paint.
    int CanvasWidth() const { return canvasWidth_; }
    /// Length in pixels of the bar at the last paint.
    int LastRectRight() const { return lastRectRight_; }

    /// The painting routine of the panel while running.
    void StatusBarDrawPanel(TStatusBar* StatusBar, TStatusPanel* Panel, QPainter& Canvas, const QRect& Rect);

private:
    bool panelValid() const;
    void repaintStatusBar();
    void detach();
    static QString dateTimeText(const QDateTime& when);

    QPointer<TStatusBar> statusBar_;
    QPointer<TStatusBar> drawnBar_; ///< the bar that carries the painting routine while running
    int panelIndex_ = 0;
    QString text_;
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    TColor barColour_ = clSkyBlue;
    int borderWidth_ = 1;
    int barCnrRad_ = 4;
    TpmMode mode_ = pmValueChange;
    TCursor cursor_ = crHourGlass;

    QTimer updateTimer_;
    QStringList internalLog_;
    QDateTime startTime_;
    QDateTime stopTime_;
    TCursor saveCursor_ = crDefault;
    bool attached_ = false;
    int refreshCount_ = 0;
    int canvasWidth_ = 0;
    int lastRectRight_ = 0;
};
