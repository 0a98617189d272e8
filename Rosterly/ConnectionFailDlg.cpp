#include "Rosterly/ConnectionFailDlg.h"

#include "Rosterly/CRDataModule.h"
#include "Util Units/cvAppLog.h"
#include "platform/os/Exceptions.h"
#include "platform/os/SecretStore.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

TConnectionFailDlg::TConnectionFailDlg(QWidget* parent) : TForm(parent) {
    setObjectName(QStringLiteral("ConnectionFailDlg"));
    SetCaption(QStringLiteral("Rosterly - Database Connection Failure"));
    resize(720, 480);

    auto* layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(Memo1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new TButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->SetCaption(QStringLiteral("OK"));
    OKBtn->SetModalResult(mrOk);
    OKBtn->SetDefault(true);
    OKBtn->SetCancel(true);
    buttons->addWidget(OKBtn);
    layout->addLayout(buttons);
    DoCreate();
}

void TConnectionFailDlg::SetReportText(const QString& text) {
    Memo1->setPlainText(text);
}

QString TConnectionFailDlg::ReportText() const {
    // The widget keeps paragraphs apart by LF alone; give the text back as it was set.
    return Memo1->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

QString ConnectionFailHeader(const QString& title) {
    QString line = QStringLiteral("----") + title;
    if (line.size() < 50)
        line += QString(50 - line.size(), u'-');
    return line;
}

QString ConnectionFailText(const QStringList& connectorLog, const QStringList& applicationLog,
                           const QString& exceptionLog, const QStringList& secrets) {
    QStringList lines;
    lines << QStringLiteral(
        "Rosterly could not connect to Corvane Database Server.\r\n\r\n"
        "1.  Check that Corvane Database Server is running.\r\n"
        "2.  Your firewall may require connection approval. Click 'Allow' and try again.");
    lines << QString() << ConnectionFailHeader(QStringLiteral("Nexus Connection Log"));
    lines << connectorLog;
    lines << ConnectionFailHeader(QStringLiteral("Application Log"));
    lines << applicationLog;
    lines << ConnectionFailHeader(QStringLiteral("Exception"));
    lines << exceptionLog;
    return BlotOutSecrets(lines.join(QStringLiteral("\r\n")), secrets);
}

QString BlotOutSecrets(QString text, const QStringList& secrets) {
    QStringList ordered = secrets;
    ordered.removeAll(QString());
    std::sort(ordered.begin(), ordered.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& secret : std::as_const(ordered))
        text.replace(secret, QStringLiteral("********"));
    return text;
}

QStringList ReportSecrets(TdmCR& dataModule) {
    const DeploymentSettings& deployment = dataModule.Deployment();
    QStringList secrets = deployment.ServerPasswords;
    secrets << deployment.ProtectedTablePassword;
    if (!deployment.ServerKey.isEmpty()) {
        secrets << QString::fromLatin1(deployment.ServerKey.toHex());
        secrets << QString::fromLatin1(deployment.ServerKey.toHex().toUpper());
    }
    try {
        TcvRegistry* settings = dataModule.cvReg_CU;
        const QString stored =
            settings->ReadValue(QStringLiteral("Default"), QStringLiteral("SMTPPassword"), QString())
                .toString();
        secrets << stored << SecretStore::ForCurrentUser().Reveal(stored).value;
    } catch (const Exception&) {
        // A value of another kind is no text to find in a log.
    }
    if (dataModule.FAdminIni)
        secrets << dataModule.FAdminIni
                       ->ReadString(QStringLiteral("Advanced Login"), QStringLiteral("Password"), QString())
                       .trimmed();
    return secrets;
}

void ShowConnectionFailure(TdmCR& dataModule) {
    TConnectionFailDlg dialog;
    dialog.SetReportText(ConnectionFailText(dataModule.NexusConMgr->Log(), Applog->Log(),
                                            dataModule.cvExceptionLogger1->GetCurrentLog(),
                                            ReportSecrets(dataModule)));
    dialog.ShowModal();
}
