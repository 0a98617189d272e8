#include "Dialogs/ParagraphFrm.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Paragraph formats measure in layout units: 96 to the inch.
constexpr double kUnitsPerCm = 96 / 2.54;
constexpr double kUnitsPerPoint = 96 / 72.0;

double round2(double v) {
    return std::round(v * 100) / 100;
}

const char* const kTabKindNames[] = {"Left", "Center", "Right", "Decimal"};

QDoubleSpinBox* lengthEdit(QWidget* parent, const char* name, double low, double high,
                           const QString& suffix) {
    auto* edit = new QDoubleSpinBox(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDecimals(2);
    edit->setRange(low, high);
    edit->setSingleStep(0.1);
    edit->setSuffix(suffix);
    return edit;
}

TButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new TButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->SetCaption(QString::fromLatin1(caption));
    return b;
}

} // namespace

TParagraphSettings TParagraphSettings::Of(const QTextBlockFormat& f) {
    TParagraphSettings s;
    s.LeftCm = round2(f.leftMargin() / kUnitsPerCm);
    s.RightCm = round2(f.rightMargin() / kUnitsPerCm);
    s.FirstLineCm = round2(f.textIndent() / kUnitsPerCm);
    s.BeforePt = round2(f.topMargin() / kUnitsPerPoint);
    s.AfterPt = round2(f.bottomMargin() / kUnitsPerPoint);
    switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        if (qFuzzyCompare(f.lineHeight(), 100.0))
            s.Spacing = TLineSpacing::Single;
        else if (qFuzzyCompare(f.lineHeight(), 150.0))
            s.Spacing = TLineSpacing::OneAndHalf;
        else if (qFuzzyCompare(f.lineHeight(), 200.0))
            s.Spacing = TLineSpacing::Double;
        else {
            s.Spacing = TLineSpacing::Multiple;
            s.SpacingValue = f.lineHeight();
        }
        break;
    case QTextBlockFormat::FixedHeight:
        s.Spacing = TLineSpacing::Exactly;
        s.SpacingValue = round2(f.lineHeight() / kUnitsPerPoint);
        break;
    case QTextBlockFormat::MinimumHeight:
        s.Spacing = TLineSpacing::AtLeast;
        s.SpacingValue = round2(f.lineHeight() / kUnitsPerPoint);
        break;
    default:
        break;
    }
    const Qt::Alignment a = f.alignment();
    s.Alignment = (a & Qt::AlignJustify)   ? Qt::AlignJustify
                  : (a & Qt::AlignHCenter) ? Qt::AlignHCenter
                  : (a & Qt::AlignRight)   ? Qt::AlignRight
                                           : Qt::AlignLeft;
    for (const QTextOption::Tab& t : f.tabPositions()) {
        TTabStop stop{round2(t.position / kUnitsPerCm), TTabKind::Left};
        switch (t.type) {
        case QTextOption::RightTab:
            stop.Kind = TTabKind::Right;
            break;
        case QTextOption::CenterTab:
            stop.Kind = TTabKind::Center;
            break;
        case QTextOption::DelimiterTab:
            stop.Kind = TTabKind::Decimal;
            break;
        default:
            break;
        }
        s.Tabs << stop;
    }
    std::sort(s.Tabs.begin(), s.Tabs.end(),
              [](const TTabStop& a, const TTabStop& b) { return a.Centimetres < b.Centimetres; });
    return s;
}

QTextBlockFormat TParagraphSettings::Format() const {
    QTextBlockFormat f;
    f.setLeftMargin(LeftCm * kUnitsPerCm);
    f.setRightMargin(RightCm * kUnitsPerCm);
    f.setTextIndent(FirstLineCm * kUnitsPerCm);
    f.setTopMargin(BeforePt * kUnitsPerPoint);
    f.setBottomMargin(AfterPt * kUnitsPerPoint);
    switch (Spacing) {
    case TLineSpacing::Single:
        f.setLineHeight(100, QTextBlockFormat::SingleHeight);
        break;
    case TLineSpacing::OneAndHalf:
        f.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        break;
    case TLineSpacing::Double:
        f.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
        break;
    case TLineSpacing::Multiple:
        f.setLineHeight(qBound(10.0, SpacingValue, 1000.0), QTextBlockFormat::ProportionalHeight);
        break;
    case TLineSpacing::Exactly:
        f.setLineHeight(qMax(1.0, SpacingValue) * kUnitsPerPoint, QTextBlockFormat::FixedHeight);
        break;
    case TLineSpacing::AtLeast:
        f.setLineHeight(qMax(0.0, SpacingValue) * kUnitsPerPoint, QTextBlockFormat::MinimumHeight);
        break;
    }
    // Left and right are absolute: a right-to-left paragraph keeps them where they are shown.
    f.setAlignment(Alignment == Qt::AlignLeft || Alignment == Qt::AlignRight ? Alignment | Qt::AlignAbsolute
                                                                             : Alignment);
    QList<QTextOption::Tab> tabs;
    for (const TTabStop& t : Tabs) {
        const double at = t.Centimetres * kUnitsPerCm;
        switch (t.Kind) {
        case TTabKind::Left:
            tabs << QTextOption::Tab(at, QTextOption::LeftTab);
            break;
        case TTabKind::Center:
            tabs << QTextOption::Tab(at, QTextOption::CenterTab);
            break;
        case TTabKind::Right:
            tabs << QTextOption::Tab(at, QTextOption::RightTab);
            break;
        case TTabKind::Decimal:
            tabs << QTextOption::Tab(at, QTextOption::DelimiterTab, QLatin1Char('.'));
            break;
        }
    }
    f.setTabPositions(tabs);
    return f;
}

void ApplyParagraphSettings(QTextCursor& cursor, const TParagraphSettings& settings) {
    QTextCursor c(cursor);
    c.beginEditBlock();
    c.mergeBlockFormat(settings.Format());
    c.endEditBlock();
}

TParagraphFrm::TParagraphFrm(QWidget* parent) : TForm(parent) {
    setObjectName(QStringLiteral("ParagraphFrm"));
    SetCaption(QStringLiteral("Paragraph"));
    auto* layout = new QVBoxLayout(this);

    auto* indents = new QGroupBox(QStringLiteral("Indents"), this);
    auto* indentForm = new QFormLayout(indents);
    LeftEdit = lengthEdit(indents, "LeftEdit", 0, 100, QStringLiteral(" cm"));
    RightEdit = lengthEdit(indents, "RightEdit", 0, 100, QStringLiteral(" cm"));
    FirstLineEdit = lengthEdit(indents, "FirstLineEdit", -100, 100, QStringLiteral(" cm"));
    indentForm->addRow(QStringLiteral("Left:"), LeftEdit);
    indentForm->addRow(QStringLiteral("Right:"), RightEdit);
    indentForm->addRow(QStringLiteral("First line:"), FirstLineEdit);
    layout->addWidget(indents);

    auto* spacing = new QGroupBox(QStringLiteral("Spacing"), this);
    auto* spacingForm = new QFormLayout(spacing);
    BeforeEdit = lengthEdit(spacing, "BeforeEdit", 0, 999, QStringLiteral(" pt"));
    AfterEdit = lengthEdit(spacing, "AfterEdit", 0, 999, QStringLiteral(" pt"));
    SpacingCombo = new QComboBox(spacing);
    SpacingCombo->setObjectName(QStringLiteral("SpacingCombo"));
    SpacingCombo->addItems({QStringLiteral("Single"), QStringLiteral("1.5 lines"), QStringLiteral("Double"),
                            QStringLiteral("Multiple"), QStringLiteral("Exactly"),
                            QStringLiteral("At least")});
    SpacingValueEdit = lengthEdit(spacing, "SpacingValueEdit", 0, 1000, QString());
    spacingForm->addRow(QStringLiteral("Before:"), BeforeEdit);
    spacingForm->addRow(QStringLiteral("After:"), AfterEdit);
    spacingForm->addRow(QStringLiteral("Line height:"), SpacingCombo);
    spacingForm->addRow(QStringLiteral("At:"), SpacingValueEdit);
    layout->addWidget(spacing);

    auto* alignRow = new QFormLayout;
    AlignmentCombo = new QComboBox(this);
    AlignmentCombo->setObjectName(QStringLiteral("AlignmentCombo"));
    AlignmentCombo->addItems({QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right"),
                              QStringLiteral("Justified")});
    alignRow->addRow(QStringLiteral("Alignment:"), AlignmentCombo);
    layout->addLayout(alignRow);

    auto* tabs = new QGroupBox(QStringLiteral("Tab stops"), this);
    auto* tabLayout = new QVBoxLayout(tabs);
    auto* tabRow = new QHBoxLayout;
    TabPositionEdit = lengthEdit(tabs, "TabPositionEdit", 0, 100, QStringLiteral(" cm"));
    TabKindCombo = new QComboBox(tabs);
    TabKindCombo->setObjectName(QStringLiteral("TabKindCombo"));
    for (const char* name : kTabKindNames)
        TabKindCombo->addItem(QString::fromLatin1(name));
    SetTabBtn = button(tabs, "SetTabBtn", "Set");
    tabRow->addWidget(TabPositionEdit);
    tabRow->addWidget(TabKindCombo);
    tabRow->addWidget(SetTabBtn);
    tabLayout->addLayout(tabRow);
    TabList = new QListWidget(tabs);
    TabList->setObjectName(QStringLiteral("TabList"));
    TabList->setMaximumHeight(90);
    tabLayout->addWidget(TabList);
    auto* clearRow = new QHBoxLayout;
    ClearTabBtn = button(tabs, "ClearTabBtn", "Clear");
    ClearAllTabsBtn = button(tabs, "ClearAllTabsBtn", "Clear All");
    clearRow->addWidget(ClearTabBtn);
    clearRow->addWidget(ClearAllTabsBtn);
    clearRow->addStretch(1);
    tabLayout->addLayout(clearRow);
    layout->addWidget(tabs);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OkBtn = button(this, "OkBtn", "Ok");
    OkBtn->SetDefault(true);
    OkBtn->SetModalResult(mrOk);
    CancelBtn = button(this, "CancelBtn", "Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    connect(SpacingCombo, &QComboBox::currentIndexChanged, this, [this] { spacingChanged(); });
    SetTabBtn->OnClick = [this](QObject*) {
        const TTabStop stop{round2(TabPositionEdit->value()), TTabKind(TabKindCombo->currentIndex())};
        // One stop at a place: setting it again changes its kind.
        tabs_.removeIf(
            [&stop](const TTabStop& t) { return qFuzzyCompare(t.Centimetres + 1, stop.Centimetres + 1); });
        tabs_ << stop;
        std::sort(tabs_.begin(), tabs_.end(),
                  [](const TTabStop& a, const TTabStop& b) { return a.Centimetres < b.Centimetres; });
        showTabs();
    };
    ClearTabBtn->OnClick = [this](QObject*) {
        const int row = TabList->currentRow();
        if (row >= 0 && row < tabs_.size()) {
            tabs_.removeAt(row);
            showTabs();
        }
    };
    ClearAllTabsBtn->OnClick = [this](QObject*) {
        tabs_.clear();
        showTabs();
    };
    spacingChanged();
}

void TParagraphFrm::spacingChanged() {
    const auto spacing = TLineSpacing(SpacingCombo->currentIndex());
    const bool percent = spacing == TLineSpacing::Multiple;
    const bool points = spacing == TLineSpacing::Exactly || spacing == TLineSpacing::AtLeast;
    SpacingValueEdit->setEnabled(percent || points);
    SpacingValueEdit->setSuffix(percent ? QStringLiteral(" %") : points ? QStringLiteral(" pt") : QString());
}

void TParagraphFrm::showTabs() {
    TabList->clear();
    for (const TTabStop& t : tabs_)
        TabList->addItem(QStringLiteral("%1 cm  %2")
                             .arg(QString::number(t.Centimetres, 'f', 2),
                                  QString::fromLatin1(kTabKindNames[int(t.Kind)])));
}

void TParagraphFrm::SetSettings(const TParagraphSettings& s) {
    LeftEdit->setValue(s.LeftCm);
    RightEdit->setValue(s.RightCm);
    FirstLineEdit->setValue(s.FirstLineCm);
    BeforeEdit->setValue(s.BeforePt);
    AfterEdit->setValue(s.AfterPt);
    SpacingCombo->setCurrentIndex(int(s.Spacing));
    SpacingValueEdit->setValue(s.SpacingValue);
    AlignmentCombo->setCurrentIndex(s.Alignment == Qt::AlignHCenter   ? 1
                                    : s.Alignment == Qt::AlignRight   ? 2
                                    : s.Alignment == Qt::AlignJustify ? 3
                                                                      : 0);
    tabs_ = s.Tabs;
    showTabs();
    spacingChanged();
}

TParagraphSettings TParagraphFrm::Settings() const {
    TParagraphSettings s;
    s.LeftCm = LeftEdit->value();
    s.RightCm = RightEdit->value();
    s.FirstLineCm = FirstLineEdit->value();
    s.BeforePt = BeforeEdit->value();
    s.AfterPt = AfterEdit->value();
    s.Spacing = TLineSpacing(SpacingCombo->currentIndex());
    s.SpacingValue = SpacingValueEdit->isEnabled() ? SpacingValueEdit->value() : 0;
    static const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                               Qt::AlignJustify};
    s.Alignment = alignments[qBound(0, AlignmentCombo->currentIndex(), 3)];
    s.Tabs = tabs_;
    return s;
}

bool ParagraphDialogExecute(QTextCursor& cursor, QWidget* parent) {
    TParagraphFrm dialog(parent);
    dialog.SetSettings(TParagraphSettings::Of(cursor.blockFormat()));
    if (dialog.ShowModal() != mrOk)
        return false;
    ApplyParagraphSettings(cursor, dialog.Settings());
    return true;
}
