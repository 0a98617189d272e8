#include "platform/os/StandardDialogs.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A prompt label above a control; hidden when there is no prompt.
QLabel* promptLabel(const QString& prompt, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(prompt, parent);
    label->setObjectName(QStringLiteral("PromptLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setBuddy(buddy);
    label->setVisible(!prompt.isEmpty());
    return label;
}

QDialogButtonBox* okCancel(QDialog* dialog) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    box->setObjectName(QStringLiteral("ButtonBox"));
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace

// ---- TextViewDialog ------------------------------------------------------------------------

TextViewDialog::TextViewDialog(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TextViewDialog"));
    setWindowTitle(caption);
    TextView = new QPlainTextEdit(this);
    TextView->setObjectName(QStringLiteral("TextView"));
    TextView->setReadOnly(true);
    TextView->setLineWrapMode(QPlainTextEdit::NoWrap);
    TextView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    TextView->setPlainText(text);
    CopyButton = new QPushButton(QStringLiteral("&Copy"), this);
    CopyButton->setObjectName(QStringLiteral("CopyButton"));
    CopyButton->setAutoDefault(false);
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    connect(CopyButton, &QPushButton::clicked, this, [this] { CopyText(); });
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CopyButton);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TextView);
    layout->addLayout(buttons);
    resize(640, 420);
}

void TextViewDialog::CopyText() {
    QApplication::clipboard()->setText(TextView->toPlainText());
}

// ---- TextEditDialog ------------------------------------------------------------------------

TextEditDialog::TextEditDialog(const QString& caption, const QString& prompt, const QString& text,
                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TextEditDialog"));
    setWindowTitle(caption);
    Editor = new QPlainTextEdit(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    Editor->setTabChangesFocus(false);
    Editor->setPlainText(text);
    PromptLabel = promptLabel(prompt, Editor, this);
    ButtonBox = okCancel(this);
    // Enter makes a new line in the editor; OK is reached by Tab or the mouse.
    for (QAbstractButton* button : ButtonBox->buttons())
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PromptLabel);
    layout->addWidget(Editor);
    layout->addWidget(ButtonBox);
    resize(560, 400);
}

QString TextEditDialog::Text() const {
    return Editor->toPlainText();
}

// ---- DatePromptDialog ----------------------------------------------------------------------

DatePromptDialog::DatePromptDialog(const QString& caption, const QString& prompt, const QDate& date,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("DatePromptDialog"));
    setWindowTitle(caption);
    Calendar = new QCalendarWidget(this);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setGridVisible(true);
    Calendar->setSelectedDate(date.isValid() ? date : QDate::currentDate());
    PromptLabel = promptLabel(prompt, Calendar, this);
    ButtonBox = okCancel(this);
    connect(Calendar, &QCalendarWidget::activated, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PromptLabel);
    layout->addWidget(Calendar);
    layout->addWidget(ButtonBox);
}

QDate DatePromptDialog::Date() const {
    return Calendar->selectedDate();
}

// ---- ListChoiceDialog ----------------------------------------------------------------------

ListChoiceDialog::ListChoiceDialog(const QString& caption, const QString& prompt, const QStringList& items,
                                   int index, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ListChoiceDialog"));
    setWindowTitle(caption);
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->addItems(items);
    if (index >= 0 && index < items.size())
        List->setCurrentRow(index);
    PromptLabel = promptLabel(prompt, List, this);
    ButtonBox = okCancel(this);
    connect(List, &QListWidget::itemSelectionChanged, this, [this] { updateOk(); });
    connect(List, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    updateOk();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PromptLabel);
    layout->addWidget(List);
    layout->addWidget(ButtonBox);
    resize(320, 360);
}

int ListChoiceDialog::Index() const {
    const QList<QListWidgetItem*> chosen = List->selectedItems();
    return chosen.isEmpty() ? -1 : List->row(chosen.first());
}

void ListChoiceDialog::updateOk() {
    ButtonBox->button(QDialogButtonBox::Ok)->setEnabled(Index() >= 0);
}

// ---- AboutDialog ---------------------------------------------------------------------------

AboutDialog::AboutDialog(const QString& applicationName, int titleSize, const QString& versionText,
                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(QStringLiteral("About ") + applicationName);
    TitleLabel = new QLabel(applicationName, this);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setTextFormat(Qt::PlainText);
    TitleLabel->setAlignment(Qt::AlignCenter);
    QFont title = TitleLabel->font();
    title.setPointSize(titleSize > 0 ? titleSize : title.pointSize());
    title.setBold(true);
    TitleLabel->setFont(title);
    VersionLabel = new QLabel(QStringLiteral("Version ") + versionText, this);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    VersionLabel->setTextFormat(Qt::PlainText);
    VersionLabel->setAlignment(Qt::AlignCenter);
    VersionLabel->setVisible(!versionText.isEmpty());
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TitleLabel);
    layout->addWidget(VersionLabel);
    layout->addSpacing(12);
    layout->addWidget(OkButton, 0, Qt::AlignCenter);
    setMinimumWidth(320);
}
