#include "cvSmartForm.h"

#include "cvPropUtils.h"
#include "cvWinUtils.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/ToolBar.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPointer>
#include <QStyle>

bool GShowHint = false;

TcvSmartFrm::TcvSmartFrm(QWidget* parent) : TForm(parent) {
    SetCaption(QStringLiteral("Corvane Smart Form"));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, clBtnFace);
    setPalette(colours);
    QFont definition(QStringLiteral("MS Sans Serif"));
    definition.setPixelSize(11);
    setFont(definition);
    OnCreate = [this](QObject* sender) { FormCreate(sender); };
}

void TcvSmartFrm::FormCreate(QObject*) {
    textBorder_ = 3;
    comboFlat_ = false;
    SetShowHint(GShowHint);
    SetFormFont();
    FormatFormControls();
    ConnectEventHandlers();
    SetKeyPreview(true);
}

void TcvSmartFrm::FormatFormControls() {
    FormatControls(this);
}

std::optional<TCompType> TcvSmartFrm::ComponentOrd(const QString& className) {
    static const std::pair<const char*, TCompType> kinds[] = {
        {"ctNone", ctNone},
        {"ctTStatusBar", ctTStatusBar},
        {"ctTToolBar", ctTToolBar},
        {"ctTComboBox", ctTComboBox},
        {"ctTControlBar", ctTControlBar},
        {"ctTcvDBComboBox", ctTcvDBComboBox},
        {"ctTLMDComboBox", ctTLMDComboBox},
        {"ctTLMDRichFontComboBox", ctTLMDRichFontComboBox},
        {"ctTWPComboBox", ctTWPComboBox},
        {"ctTLMDEdit", ctTLMDEdit},
    };
    const QString name = QStringLiteral("ct") + className;
    for (const auto& [kindName, kind] : kinds)
        if (name == QLatin1String(kindName))
            return kind;
    return std::nullopt;
}

int TcvSmartFrm::comboWidth(int maxLength) const {
    const QFontMetrics metrics(font());
    return metrics.horizontalAdvance(QString(maxLength + 2, QLatin1Char('x'))) +
           style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void TcvSmartFrm::toolBarPanelRule(QWidget* control, bool oneHigher) {
    QWidget* panel = control->parentWidget();
    if (!panel || ExactClassName(panel) != QLatin1String("TPanel"))
        return;
    QWidget* bar = panel->parentWidget();
    if (!bar || ExactClassName(bar) != QLatin1String("TToolBar"))
        return;
    panel->setFixedWidth(control->width() + 6);
    static_cast<TPanel*>(panel)->SetParentBackground(false);
    int top = 0;
    if (control->height() < panel->height()) {
        top = (panel->height() - control->height()) / 2;
        if (oneHigher && top > 0)
            top -= 1;
    }
    control->move(6, top);
}

void TcvSmartFrm::FormatControls(QWidget* container) {
    if (!container)
        return;
    // Children first: a tool bar's width is computed from the widths its panels get in the
    // same pass. Graphic controls (tool buttons, labels) are neither formatted nor visited.
    for (QObject* child : container->children()) {
        if (!child->isWidgetType())
            continue;
        auto* control = static_cast<QWidget*>(child);
        if (control->isWindow() || IsGraphicControl(control))
            continue;
        FormatControls(control);
    }
    if (HasProperty(container, QStringLiteral("ParentShowHint")))
        container->setProperty("ParentShowHint", true);

    const std::optional<TCompType> kind = ComponentOrd(ExactClassName(container));
    if (!kind)
        return;
    switch (*kind) {
    case ctTStatusBar: {
        auto* bar = static_cast<TStatusBar*>(container);
        bar->SetHeight(QFontMetrics(font()).size(Qt::TextSingleLine, QStringLiteral("[]")).height() +
                       2 * textBorder_);
        bar->setFont(font());
        bar->SetAutoHint(true);
        break;
    }
    case ctTToolBar: {
        auto* bar = static_cast<TToolBar*>(container);
        int width = bar->Indent();
        for (QWidget* control : bar->Controls())
            width += control->width();
        bar->SetWidth(width + 2 * textBorder_);
        break;
    }
    case ctTComboBox:
    case ctTLMDComboBox: {
        auto* box = static_cast<TComboBox*>(container);
        if (box->MaxLength() > 0)
            box->setFixedWidth(comboWidth(box->MaxLength()));
        if (*kind == ctTLMDComboBox)
            box->SetFlat(comboFlat_);
        toolBarPanelRule(box, false);
        break;
    }
    case ctTControlBar: {
        auto* bar = static_cast<TControlBar*>(container);
        bar->SetCursor(crSizeAll);
        bar->SetRowSize(34);
        break;
    }
    case ctTcvDBComboBox:
        // The captioned data-aware combo box publishes the gap between its caption and the box.
        if (HasProperty(container, QStringLiteral("LabelSpacing")))
            container->setProperty("LabelSpacing", 2);
        break;
    case ctTLMDRichFontComboBox:
        static_cast<TComboBox*>(container)->SetFlat(comboFlat_);
        toolBarPanelRule(container, true);
        break;
    case ctTWPComboBox:
        toolBarPanelRule(container, true);
        break;
    case ctTLMDEdit:
        toolBarPanelRule(container, false);
        break;
    case ctNone:
        break;
    }
}

void TcvSmartFrm::ControlBarCanResize(QObject* Sender, int&, int&, bool&) {
    if (Sender && Sender->isWidgetType())
        FormatControls(static_cast<QWidget*>(Sender));
}

void TcvSmartFrm::ConnectEventHandlers() {
    for (QWidget* control : findChildren<QWidget*>()) {
        if (OwnerOf(control) != this || ExactClassName(control) != QLatin1String("TControlBar"))
            continue;
        auto* bar = static_cast<TControlBar*>(control);
        bar->OnCanResize = [self = QPointer<TcvSmartFrm>(this)](QObject* sender, int& w, int& h,
                                                                bool& resize) {
            if (self)
                self->ControlBarCanResize(sender, w, h, resize);
        };
    }
}

void TcvSmartFrm::SetFormFont() {
    QFont menu;
    GetSystemMenuFont(menu);
    // A plain font: the menu font's height and face, nothing bold, italic or underlined.
    QFont plain(menu.family());
    if (menu.pixelSize() > 0)
        plain.setPixelSize(menu.pixelSize());
    else
        plain.setPointSizeF(menu.pointSizeF());
    setFont(plain);
}

void TcvSmartFrm::MyOnWinIniChange() {
    SetFormFont();
    FormatFormControls();
}

bool TcvSmartFrm::event(QEvent* event) {
    const bool handled = TForm::event(event);
    // Qt tells every window of a change of the application font or of the platform's theme:
    // the system's display settings.
    if ((event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::ThemeChange) &&
        !reformatting_) {
        reformatting_ = true;
        MyOnWinIniChange();
        reformatting_ = false;
    }
    return handled;
}
