#include "Rosterly/HelpAssistForm.h"

#include "Rosterly/CRDataModule.h"

#include <QGuiApplication>
#include <QScreen>

QPointer<THelpAssistFrm> HelpAssistFrm;

namespace {

bool editing(TDataSet* dataSet) {
    return dataSet->State() == dsEdit || dataSet->State() == dsInsert;
}

TDBEdit* makeEdit(QWidget* parent, const char* name, TDataSource* source, const char* field, int top,
                  const QString& caption) {
    auto* label = new TLabel(parent);
    label->SetCaption(caption);
    label->setGeometry(8, top + 3, 190, 18);
    auto* edit = new TDBEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetDataSource(source);
    edit->SetDataField(QString::fromLatin1(field));
    edit->setGeometry(200, top, 380, 22);
    label->SetFocusControl(edit);
    return edit;
}

TcvDBLookupComboBox* makeLookup(QWidget* parent, const char* name, TDataSource* source, const char* field,
                                TDataSource* list, const char* shown, int top, const QString& caption) {
    auto* box = new TcvDBLookupComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->SetDataSource(source);
    box->SetDataField(QString::fromLatin1(field));
    box->SetListSource(list);
    box->SetKeyField(QStringLiteral("ID"));
    box->SetListField(QString::fromLatin1(shown));
    box->setMaxVisibleItems(24);
    box->SetAllowRecordAdd(true);
    box->SetLabelPosition(lpLeft);
    box->EditLabel()->SetCaption(caption);
    box->SetBounds(200, top, 380, 22);
    return box;
}

} // namespace

THelpAssistFrm::THelpAssistFrm(QWidget* parent) : TForm(parent) {
    setObjectName(QStringLiteral("HelpAssistFrm"));
    SetCaption(QStringLiteral("Help Assistant"));
    setFixedSize(588, 229);

    dsHelpContext = new TDataSource(this);
    dsHelpContext->SetName(QStringLiteral("dsHelpContext"));
    dsHelpContext->SetDataSet(dmCR->tblHelpContext);
    dsHelpHint = new TDataSource(this);
    dsHelpHint->SetName(QStringLiteral("dsHelpHint"));
    dsHelpHint->SetDataSet(dmCR->tblHelpHint);
    dsHelpDocs = new TDataSource(this);
    dsHelpDocs->SetName(QStringLiteral("dsHelpDocs"));
    dsHelpDocs->SetDataSet(dmCR->tblHelpDocs);

    IDEdit = makeEdit(this, "IDEdit", dsHelpContext, "ID", 8, QStringLiteral("ID"));
    IDEdit->SetReadOnly(true);
    CommentEdit = makeEdit(this, "CommentEdit", dsHelpContext, "Comment", 36, QStringLiteral("Comment"));
    ShortHintCombo = makeLookup(this, "ShortHintCombo", dsHelpContext, "HintID", dsHelpHint, "ShortHint", 64,
                                QStringLiteral("Short Hint"));
    LongHintEdit = makeEdit(this, "LongHintEdit", dsHelpHint, "LongHint", 92, QStringLiteral("Long Hint"));
    ShortTitleCombo = makeLookup(this, "ShortTitleCombo", dsHelpContext, "HelpID", dsHelpDocs, "ShortTitle",
                                 120, QStringLiteral("Help Document (Short Title)"));
    LongTitleEdit = makeEdit(this, "LongTitleEdit", dsHelpDocs, "LongTitle", 148,
                             QStringLiteral("Help Document (Long Title)"));

    EditHelpBtn = new TButton(this);
    EditHelpBtn->setObjectName(QStringLiteral("EditHelpBtn"));
    EditHelpBtn->SetCaption(QStringLiteral("Edit Help"));
    EditHelpBtn->setGeometry(8, 192, 90, 27);
    EditHelpBtn->OnClick = [this](QObject* sender) { EditHelpBtnClick(sender); };
    OKBtn = new TButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->SetCaption(QStringLiteral("OK"));
    OKBtn->SetDefault(true);
    OKBtn->SetModalResult(mrOk);
    OKBtn->setGeometry(400, 192, 85, 27);
    OKBtn->OnClick = [this](QObject* sender) { OKBtnClick(sender); };
    CancelBtn = new TButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->SetCaption(QStringLiteral("Cancel"));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);
    CancelBtn->setGeometry(495, 192, 85, 27);
    CancelBtn->OnClick = [this](QObject* sender) { CancelBtnClick(sender); };

    // Choosing a hint or a document moves its table there, so the long texts show it.
    ShortHintCombo->OnChange = [this](QObject*) { followHint(); };
    ShortTitleCombo->OnChange = [this](QObject*) { followDocument(); };
    followHint();
    followDocument();

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void THelpAssistFrm::followHint() {
    const QVariant key = dmCR->tblHelpContext->FieldByName(QStringLiteral("HintID"))->Value();
    if (!key.isNull() && !editing(dmCR->tblHelpHint))
        dmCR->tblHelpHint->Locate(QStringLiteral("ID"), key);
}

void THelpAssistFrm::followDocument() {
    const QVariant key = dmCR->tblHelpContext->FieldByName(QStringLiteral("HelpID"))->Value();
    if (!key.isNull() && !editing(dmCR->tblHelpDocs))
        dmCR->tblHelpDocs->Locate(QStringLiteral("ID"), key);
}

void THelpAssistFrm::EditHelpBtnClick(QObject*) {
    const qint64 helpId = dmCR->tblHelpContext->FieldByName(QStringLiteral("HelpID"))->AsInteger();
    dmCR->CallHelpDoc(helpId >= 1 ? int(helpId) : 13);
}

void THelpAssistFrm::OKBtnClick(QObject*) {
    for (TDataSet* dataSet :
         {static_cast<TDataSet*>(dmCR->tblHelpContext), static_cast<TDataSet*>(dmCR->tblHelpHint),
          static_cast<TDataSet*>(dmCR->tblHelpDocs)})
        if (editing(dataSet))
            dataSet->Post();
}

void THelpAssistFrm::CancelBtnClick(QObject*) {
    for (TDataSet* dataSet :
         {static_cast<TDataSet*>(dmCR->tblHelpContext), static_cast<TDataSet*>(dmCR->tblHelpHint),
          static_cast<TDataSet*>(dmCR->tblHelpDocs)})
        if (editing(dataSet))
            dataSet->Cancel();
}
