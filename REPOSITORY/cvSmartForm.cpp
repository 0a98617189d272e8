#include "REPOSITORY/cvSmartForm.h"

#include "Library/cvPropUtils.h"
#include "Library/cvWinUtils.h"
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

template <class FormBase> TcvSmartFrmOf<FormBase>::TcvSmartFrmOf(QWidget* parent) : FormBase(parent) {
    this->SetCaption(QStringLiteral("Corvane Smart Form"));
    QPalette colours = this->palette();
    colours.setColor(QPalette::Window, clBtnFace);
    this->setPalette(colours);
    QFont definition(QStringLiteral("MS Sans Serif"));
    definition.setPixelSize(11);
    this->setFont(definition);
    this->OnCreate = [this](QObject* sender) { FormCreate(sender); };
}

template <class FormBase> void TcvSmartFrmOf<FormBase>::FormCreate(QObject*) {
    textBorder_ = 3;
    comboFlat_ = false;
    this->SetShowHint(GShowHint);
    SetFormFont();
    FormatFormControls();
    ConnectEventHandlers();
    this->SetKeyPreview(true);
}

template <class FormBase> void TcvSmartFrmOf<FormBase>::FormatFormControls() {
    FormatControls(this);
}

template <class FormBase>
std::optional<TCompType> TcvSmartFrmOf<FormBase>::ComponentOrd(const QString& className) {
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

template <class FormBase> int TcvSmartFrmOf<FormBase>::comboWidth(int maxLength) const {
    const QFontMetrics metrics(this->font());
    return metrics.horizontalAdvance(QString(maxLength + 2, QLatin1Char('x'))) +
           this->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

template <class FormBase> void TcvSmartFrmOf<FormBase>::toolBarPanelRule(QWidget* control, bool oneHigher) {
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

template <class FormBase> void TcvSmartFrmOf<FormBase>::FormatControls(QWidget* container) {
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
        bar->SetHeight(QFontMetrics(this->font()).size(Qt::TextSingleLine, QStringLiteral("[]")).height() +
                       2 * textBorder_);
        bar->setFont(this->font());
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

template <class FormBase>
void TcvSmartFrmOf<FormBase>::ControlBarCanResize(QObject* Sender, int&, int&, bool&) {
    if (Sender && Sender->isWidgetType())
        FormatControls(static_cast<QWidget*>(Sender));
}

template <class FormBase> void TcvSmartFrmOf<FormBase>::ConnectEventHandlers() {
    for (QWidget* control : this->template findChildren<QWidget*>()) {
        if (OwnerOf(control) != this || ExactClassName(control) != QLatin1String("TControlBar"))
            continue;
        auto* bar = static_cast<TControlBar*>(control);
        bar->OnCanResize = [self = QPointer<QWidget>(this), this](QObject* sender, int& w, int& h,
                                                                  bool& resize) {
            if (self)
                ControlBarCanResize(sender, w, h, resize);
        };
    }
}

template <class FormBase> void TcvSmartFrmOf<FormBase>::SetFormFont() {
    QFont menu;
    GetSystemMenuFont(menu);
    // A plain font: the menu font's height and face, nothing bold, italic or underlined.
    QFont plain(menu.family());
    if (menu.pixelSize() > 0)
        plain.setPixelSize(menu.pixelSize());
    else
        plain.setPointSizeF(menu.pointSizeF());
    this->setFont(plain);
}

template <class FormBase> void TcvSmartFrmOf<FormBase>::MyOnWinIniChange() {
    SetFormFont();
    FormatFormControls();
}

template <class FormBase> bool TcvSmartFrmOf<FormBase>::event(QEvent* event) {
    const bool handled = FormBase::event(event);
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

template class TcvSmartFrmOf<TForm>;
template class TcvSmartFrmOf<TMainForm>;
