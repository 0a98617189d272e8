#include "Rosterly/ExportDialog.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"
#include "Library/TextDataIO.h"
#include "Rosterly/CRDataModule.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"
#include "platform/ui/Application.h"

#include <QDir>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

QPointer<TExportDlg> ExportDlg;

namespace {

const QString kSection = QStringLiteral("ExportFrm");

QString messageOf(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->Message();
    return QString::fromLocal8Bit(error.what());
}

// Why a destination cannot take the export, or nothing when it can be tried.
QString destinationProblem(const QString& file) {
    if (file.trimmed().isEmpty())
        return QStringLiteral("No destination file was given.");
    const QFileInfo info(file);
    if (info.isDir())
        return QStringLiteral("The destination is a folder.");
    if (!info.absoluteDir().exists())
        return QStringLiteral("The folder does not exist.");
    return QString();
}

} // namespace

TFileOpenEdit::TFileOpenEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    Edit = new TEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    layout->addWidget(Edit, 1);
    BrowseButton = new QToolButton(this);
    BrowseButton->setObjectName(QStringLiteral("BrowseButton"));
    BrowseButton->setIconSize(QSize(24, 24));
    layout->addWidget(BrowseButton);
    connect(BrowseButton, &QToolButton::clicked, this, [this] { GuardedCall([this] { Browse(); }, this); });
}

void TFileOpenEdit::Browse() {
    TFileDialogRequest request = Dialog;
    if (!FileName().isEmpty()) {
        const QFileInfo info(FileName());
        request.initialDir = info.absolutePath();
        request.fileName = FileName();
    }
    if (const std::optional<QString> chosen = Dialogs().SaveFileName(request))
        SetFileName(QFileInfo(*chosen).absoluteFilePath());
}

TExportDlg::TExportDlg(QWidget* parent) : TcvSmartFrm(parent) {
    setObjectName(QStringLiteral("ExportDlg"));
    SetCaption(QStringLiteral("Export"));
    SetHelpContext(ExportHelp::Dialog);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(592, 247);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    LMDTextPanel1 = new TLabel(this);
    LMDTextPanel1->setObjectName(QStringLiteral("LMDTextPanel1"));
    LMDTextPanel1->setFrameShape(QFrame::StyledPanel);
    LMDTextPanel1->setFrameShadow(QFrame::Sunken);
    LMDTextPanel1->setTextFormat(Qt::PlainText);
    LMDTextPanel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LMDTextPanel1->setMargin(6);
    LMDTextPanel1->setMinimumHeight(90);
    TApplication::SetHintOf(LMDTextPanel1, QStringLiteral("Export details"));
    SetHelpContextOf(LMDTextPanel1, ExportHelp::LMDTextPanel1);
    layout->addWidget(LMDTextPanel1, 1);

    auto* fileRow = new QHBoxLayout;
    lblFilePath = new TLabel(this);
    lblFilePath->setObjectName(QStringLiteral("lblFilePath"));
    lblFilePath->SetCaption(QStringLiteral("Destination:"));
    SetHelpContextOf(lblFilePath, ExportHelp::lblFilePath);
    fileRow->addWidget(lblFilePath);
    LMDFileOpenEdit1 = new TFileOpenEdit(this);
    LMDFileOpenEdit1->setObjectName(QStringLiteral("LMDFileOpenEdit1"));
    LMDFileOpenEdit1->Dialog.filter = QStringLiteral("Csv files (*.csv)|*.csv;*.CSV");
    LMDFileOpenEdit1->Dialog.defaultExt = QStringLiteral("csv");
    LMDFileOpenEdit1->Dialog.overwritePrompt = true;
    TApplication::SetHintOf(LMDFileOpenEdit1, QStringLiteral("Export file path"));
    SetHelpContextOf(LMDFileOpenEdit1, ExportHelp::LMDFileOpenEdit1);
    lblFilePath->SetFocusControl(LMDFileOpenEdit1->Edit);
    fileRow->addWidget(LMDFileOpenEdit1, 1);
    layout->addLayout(fileRow);

    auto* optionRow = new QHBoxLayout;
    ExportFieldNamesCheck = new TCheckBox(this);
    ExportFieldNamesCheck->setObjectName(QStringLiteral("ExportFieldNamesCheck"));
    ExportFieldNamesCheck->SetCaption(QStringLiteral("Export Field Names"));
    ExportFieldNamesCheck->SetChecked(true);
    TApplication::SetHintOf(ExportFieldNamesCheck, QStringLiteral("Check to export field names"));
    SetHelpContextOf(ExportFieldNamesCheck, ExportHelp::ExportFieldNamesCheck);
    optionRow->addWidget(ExportFieldNamesCheck);
    ExportSeqNoCheck = new TCheckBox(this);
    ExportSeqNoCheck->setObjectName(QStringLiteral("ExportSeqNoCheck"));
    ExportSeqNoCheck->SetCaption(QStringLiteral("Export SeqNo Field"));
    TApplication::SetHintOf(ExportSeqNoCheck, QStringLiteral("Check to export SeqNo field"));
    SetHelpContextOf(ExportSeqNoCheck, ExportHelp::ExportSeqNoCheck);
    optionRow->addWidget(ExportSeqNoCheck);
    optionRow->addStretch(1);
    OkBtn = new TButton(this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->SetCaption(QStringLiteral("Ok"));
    OkBtn->SetModalResult(mrOk);
    OkBtn->SetDefault(true);
    TApplication::SetHintOf(OkBtn, QStringLiteral("Ok"));
    SetHelpContextOf(OkBtn, ExportHelp::OkBtn);
    optionRow->addWidget(OkBtn);
    CancelBtn = new TButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->SetCaption(QStringLiteral("Cancel"));
    CancelBtn->SetModalResult(mrCancel);
    CancelBtn->SetCancel(true);
    TApplication::SetHintOf(CancelBtn, QStringLiteral("Cancel"));
    SetHelpContextOf(CancelBtn, ExportHelp::CancelBtn);
    optionRow->addWidget(CancelBtn);
    layout->addLayout(optionRow);

    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->Panels().Add()->SetWidth(50);
    StatusBar1->SetAutoHint(true);
    SetHelpContextOf(StatusBar1, ExportHelp::StatusBar1);
    layout->addWidget(StatusBar1);

    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    OnShow = [this](QObject* sender) { FormShow(sender); };
    DoCreate();
    ExportDlg = this;
}

void TExportDlg::FormCreate(QObject* Sender) {
    TcvSmartFrm::FormCreate(Sender);
    if (cvGlyfs) {
        const int open = cvGlyfs->cvImageList24S->FindBitmap(QStringLiteral("OPEN"));
        if (open >= 0)
            LMDFileOpenEdit1->BrowseButton->setIcon(QIcon(cvGlyfs->cvImageList24S->Pixmap(open)));
    }
    if (LMDFileOpenEdit1->BrowseButton->icon().isNull())
        LMDFileOpenEdit1->BrowseButton->setText(QStringLiteral("..."));
}

void TExportDlg::FormShow(QObject* Sender) {
    (void)Sender;
    // Centred on the window it belongs to.
    if (QWidget* owner = parentWidget())
        move(owner->window()->geometry().center() - rect().center());
    GuardedCall([this] { LMDFileOpenEdit1->Browse(); }, this);
}

void ExportContactData(QWidget* owner, TdmCR& dm, const QString& filterName) {
    TTextDataIO engine;
    auto dialog = std::make_unique<TExportDlg>(owner);
    dm.AttachWindowHelp(dialog.get(), dialog->StatusBar1);
    TcvnxQuery* grid = dm.qryContact;
    TcvRegistry* settings = dm.cvReg_CU;

    dialog->LMDFileOpenEdit1->SetFileName(
        settings->ReadValue(kSection, QStringLiteral("Filename"), QString()).toString());
    dialog->ExportFieldNamesCheck->SetChecked(
        settings->ReadValue(kSection, QStringLiteral("ExportFieldNames"), true).toBool());
    dialog->ExportSeqNoCheck->SetChecked(
        settings->ReadValue(kSection, QStringLiteral("ExportSeqNo"), false).toBool());

    const QString scope = grid->IsDefaultSQL()
                              ? QStringLiteral("All data will be exported!")
                              : QStringLiteral("Filtered data will be exported!\nFilter name: ") + filterName;
    dialog->LMDTextPanel1->SetCaption(scope + QStringLiteral("\nRecords: ") +
                                      QString::number(grid->RecordCount()) + QStringLiteral("\nFields: ") +
                                      QString::number(grid->FieldCount()));
    engine.LoadMapFromDataSet(engine.ExportMap(), grid);

    if (dialog->ShowModal() != mrOk)
        return;

    QStringList& map = engine.ExportMap();
    const bool withSeqNo = dialog->ExportSeqNoCheck->Checked();
    map.erase(std::remove_if(map.begin(), map.end(),
                             [withSeqNo](const QString& line) {
                                 const QString name = line.section(QLatin1Char('='), 0, 0).trimmed();
                                 return (!withSeqNo &&
                                         name.compare(QStringLiteral("SeqNo"), Qt::CaseInsensitive) == 0) ||
                                        name.compare(QStringLiteral("Internal_Tag"), Qt::CaseInsensitive) ==
                                            0;
                             }),
              map.end());
    for (qsizetype i = 0; i < map.size(); ++i)
        map[i] = map[i].section(QLatin1Char('='), 0, 0) + QLatin1Char('=') + QString::number(i);

    const QString file = dialog->LMDFileOpenEdit1->FileName();
    const bool fieldNames = dialog->ExportFieldNamesCheck->Checked();
    QString problem = destinationProblem(file);
    if (problem.isEmpty()) {
        try {
            engine.ExportData(grid, file, fieldNames);
        } catch (const std::exception& error) {
            problem = messageOf(error);
        }
    }
    if (!problem.isEmpty()) {
        MessageDlg(QStringLiteral("The contacts could not be exported to \"") + file +
                       QStringLiteral("\".\n") + problem,
                   mtError, Buttons({mbOK}));
        return;
    }
    settings->WriteValue(kSection, QStringLiteral("ExportFieldNames"), fieldNames);
    settings->WriteValue(kSection, QStringLiteral("ExportSeqNo"), withSeqNo);
    settings->WriteValue(kSection, QStringLiteral("Filename"), file);
}
