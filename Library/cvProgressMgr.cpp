#include "Library/cvProgressMgr.h"

#include "platform/ui/Application.h"
#include "platform/ui/StatusBar.h"

#include <QLocale>
#include <QPainter>

#include <cmath>

TcvProgressMgr::TcvProgressMgr(QObject* owner) : TComponent(owner) {
    updateTimer_.setInterval(250);
    connect(&updateTimer_, &QTimer::timeout, this, &TcvProgressMgr::repaintStatusBar);
}

TcvProgressMgr::~TcvProgressMgr() {
    // A manager freed while running must not leave its painting routine on the status bar
    // (the bar would call into a freed object on its next paint) nor the busy cursor on screen.
    if (attached_) {
        detach();
        TScreen::SetCursor(saveCursor_);
    }
}

void TcvProgressMgr::SetText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    if (Running()) {
        repaintStatusBar();
        Application().ProcessMessages();
    }
}

void TcvProgressMgr::SetMin(int min) {
    min_ = min;
    value_ = min;
}

void TcvProgressMgr::SetValue(int value) {
    value_ = value;
    if (mode_ == pmValueChange && Running()) {
        const int length = static_cast<int>(std::trunc(GetProgressProportion() * canvasWidth_));
        if (length != lastRectRight_)
            repaintStatusBar();
    }
}

bool TcvProgressMgr::Running() const {
    return attached_ && statusBar_;
}

double TcvProgressMgr::GetProgressProportion() const {
    // Callers set Max to Min while they show only a text: the bar is then empty, not a
    // division by zero.
    if (max_ == min_)
        return 0.0;
    return static_cast<double>(value_ - min_) / static_cast<double>(max_ - min_);
}

QString TcvProgressMgr::ElapsedTimeStr() const {
    return ElapsedTimeText(startTime_, stopTime_);
}

QString TcvProgressMgr::ElapsedTimeText(const QDateTime& start, const QDateTime& stop) {
    const qint64 ms = start.isValid() && stop.isValid() ? start.msecsTo(stop) : 0;
    const qint64 seconds = (ms < 0 ? 0 : ms / 1000) % 86400;
    return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(seconds / 60 % 60).arg(seconds % 60);
}

QString TcvProgressMgr::dateTimeText(const QDateTime& when) {
    // The locale's short date and long time, without the zone Qt's long format appends.
    const QLocale locale;
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), timeFormat.trimmed());
}

bool TcvProgressMgr::panelValid() const {
    return statusBar_ && panelIndex_ >= 0 && panelIndex_ < statusBar_->Panels().Count();
}

void TcvProgressMgr::Start(bool ClearLog) {
    if (Designing() || !panelValid())
        return;
    if (ClearLog)
        internalLog_.clear();
    startTime_ = QDateTime::currentDateTime();
    internalLog_ << QStringLiteral("Start: ") + dateTimeText(startTime_)
                 << QStringLiteral("Min: %1").arg(min_) << QStringLiteral("Max: %1").arg(max_)
                 << QStringLiteral("Value: %1").arg(value_) << QStringLiteral("Text: ") + text_;
    statusBar_->Panels()[panelIndex_]->SetStyle(psOwnerDraw);
    if (drawnBar_ && drawnBar_ != statusBar_)
        drawnBar_->OnDrawPanel = nullptr;
    drawnBar_ = statusBar_;
    statusBar_->OnDrawPanel = [this](TStatusBar* bar, TStatusPanel* panel, QPainter& canvas,
                                     const QRect& rect) {
        if (panel->Index() == panelIndex_)
            StatusBarDrawPanel(bar, panel, canvas, rect);
    };
    if (mode_ == pmOnTimer) {
        updateTimer_.start();
        internalLog_ << QStringLiteral("Mode: Timer (%1 mSec)").arg(updateTimer_.interval());
    } else {
        internalLog_ << QStringLiteral("Mode: Value Change");
    }
    // A second start while running keeps the cursor found by the first, so that Stop does not
    // leave the busy cursor on screen.
    if (!attached_)
        saveCursor_ = TScreen::Cursor();
    attached_ = true;
    TScreen::SetCursor(cursor_);
    refreshCount_ = 0;
    repaintStatusBar();
}

void TcvProgressMgr::Stop() {
    stopTime_ = QDateTime::currentDateTime();
    internalLog_ << QStringLiteral("Stop: ") + dateTimeText(stopTime_)
                 << QStringLiteral("Value: %1").arg(value_) << QStringLiteral("Text: ") + text_
                 << QStringLiteral("Elapsed Time: ") + ElapsedTimeStr()
                 << QStringLiteral("Refresh Count: %1").arg(refreshCount_);
    updateTimer_.stop();
    if (attached_)
        detach();
    TScreen::SetCursor(saveCursor_);
}

void TcvProgressMgr::detach() {
    attached_ = false;
    updateTimer_.stop();
    // The painting routine points at this manager: it always leaves the bar it was put on,
    // even when the panel index or the bar changed during the run. Only the panel's style
    // needs a panel that still exists.
    if (drawnBar_) {
        drawnBar_->OnDrawPanel = nullptr;
        drawnBar_->update();
    }
    drawnBar_.clear();
    if (panelValid())
        statusBar_->Panels()[panelIndex_]->SetStyle(psText);
}

void TcvProgressMgr::repaintStatusBar() {
    if (statusBar_)
        statusBar_->repaint();
}

void TcvProgressMgr::StatusBarDrawPanel(TStatusBar* StatusBar, TStatusPanel*, QPainter& Canvas,
                                        const QRect& Rect) {
    // Rect is inclusive (QRect); the component library's Right is one past the last pixel.
    const int left = Rect.left();
    const int top = Rect.top();
    const int right = Rect.right() + 1;
    const int bottom = Rect.bottom() + 1;
    canvasWidth_ = right - left - 2 * borderWidth_;
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    if (value_ > min_) {
        const QColor background = Canvas.brush().color();
        Canvas.setBrush(background);
        Canvas.setPen(background);
        Canvas.drawRoundedRect(QRect(QPoint(left + borderWidth_, top + borderWidth_),
                                     QPoint(right - borderWidth_ - 1, bottom - borderWidth_ - 1)),
                               barCnrRad_ / 2.0, barCnrRad_ / 2.0);
        lastRectRight_ = static_cast<int>(std::trunc(GetProgressProportion() * canvasWidth_));
        Canvas.setBrush(barColour_);
        Canvas.setPen(barColour_);
        if (lastRectRight_ > 0)
            Canvas.drawRoundedRect(
                QRect(QPoint(left + borderWidth_, top + borderWidth_),
                      QPoint(left + borderWidth_ + lastRectRight_ - 1, bottom - borderWidth_ - 1)),
                barCnrRad_ / 2.0, barCnrRad_ / 2.0);
    }
    if (!text_.isEmpty()) {
        Canvas.setBrush(Qt::NoBrush);
        Canvas.setPen(StatusBar->palette().color(QPalette::WindowText));
        Canvas.setFont(StatusBar->font());
        Canvas.drawText(QRect(QPoint(left + borderWidth_, top), QPoint(right - 1, bottom - 1)),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStringLiteral(" ") + text_);
    }
    ++refreshCount_;
}
