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

namespace {

// The advice is read in a window that does not wrap (the log lines below keep their width):
// long sentences are broken at blanks into lines of at most `width` characters.
QString wrapped(const QString& text, int width = 90) {
    QStringList lines;
    for (const QString& paragraph : text.split(QStringLiteral("\r\n"))) {
        QString line;
        for (const QString& word : paragraph.split(u' ')) {
            if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
                lines << line;
                line = QStringLiteral("    ");
            }
            line += (line.isEmpty() || line == QLatin1String("    ") ? QString() : QStringLiteral(" ")) + word;
        }
        lines << line;
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

QString ConnectionFailAdvice(TConnectFailureCause cause, const QString& detail) {
    const QString office = DeploymentSettings::MachineFilePath();
    const QString mine = DeploymentSettings::UserFilePath();
    auto withDetail = [&](const QString& first, const QString& todo) {
        return first + QStringLiteral("\r\n\r\n") +
               (detail.isEmpty() ? QString() : wrapped(detail) + QStringLiteral("\r\n\r\n")) + wrapped(todo);
    };
    switch (cause) {
    case TConnectFailureCause::cfWrongKey:
        return withDetail(
            QStringLiteral("Rosterly could not connect: the server refused this computer's server key."),
            QStringLiteral("1.  Copy the contents of server.key in the server's data folder into ServerKey "
                           "in %1.\r\n"
                           "2.  Remove any ServerKey line under [Deployment] in %2.")
                .arg(office, mine));
    case TConnectFailureCause::cfDataFolderUnusable:
        return withDetail(
            QStringLiteral("Rosterly could not open its databases: the data folder cannot be used."),
            QStringLiteral("1.  Check that DataFolder in %1 (or %2) names a folder this user "
                           "can write, not a file.")
                .arg(mine, office));
    case TConnectFailureCause::cfDatabaseDamaged:
        return withDetail(
            QStringLiteral("Rosterly could not open its databases: a database file is damaged."),
            QStringLiteral("1.  Put back the damaged file from your backup of the data folder."));
    case TConnectFailureCause::cfDiskFull:
        return withDetail(QStringLiteral("Rosterly could not open its databases: the disk is full."),
                          QStringLiteral("1.  Free space on the disk that holds the data folder, then start "
                                         "Rosterly again."));
    case TConnectFailureCause::cfSettingsMismatch:
        return withDetail(QStringLiteral("Rosterly could not open its databases: the deployment settings do "
                                         "not match the data folder."),
                          QStringLiteral("1.  Restore %1 from a backup, or ask whoever set up this computer "
                                         "for its settings.")
                              .arg(mine));
    case TConnectFailureCause::cfTablePasswordMissing:
    case TConnectFailureCause::cfTablePasswordMismatch: {
        const QString first =
            cause == TConnectFailureCause::cfTablePasswordMissing
                ? QStringLiteral("Rosterly could not open the server's databases: this computer lacks the "
                                 "server's ProtectedTablePassword.")
                : QStringLiteral("Rosterly could not open the server's databases: this computer has another "
                                 "ProtectedTablePassword.");
        return withDetail(first,
                          QStringLiteral("1.  Copy the line ProtectedTablePassword=... from the server's "
                                         "deployment settings (%1 on the server) into [Deployment] in %1 "
                                         "on this computer.\r\n"
                                         "2.  Remove any ProtectedTablePassword line under [Deployment] in "
                                         "%2.")
                              .arg(office, mine));
    }
    case TConnectFailureCause::cfSettingsDamaged:
        return withDetail(QStringLiteral("Rosterly could not start: its deployment settings are damaged or "
                                         "missing."),
                          QStringLiteral("1.  Restore %1 (or the office's %2) from a backup, or ask whoever "
                                         "set up this computer for it.")
                              .arg(mine, office));
    case TConnectFailureCause::cfNone:
        if (!detail.isEmpty())
            return withDetail(QStringLiteral("Rosterly reached the database server but could not open its "
                                             "databases."),
                              QStringLiteral("1.  The log below says what failed."));
        [[fallthrough]];
    case TConnectFailureCause::cfNoServer:
        break;
    }
    return QStringLiteral("Rosterly could not connect to Corvane Database Server: no server answered.\r\n\r\n"
                          "1.  Check that Corvane Database Server is running.\r\n"
                          "2.  Your firewall may require connection approval. Click 'Allow' and try again.");
}

QString ConnectionFailText(const QStringList& connectorLog, const QStringList& applicationLog,
                           const QString& exceptionLog, const QStringList& secrets,
                           TConnectFailureCause cause, const QString& detail) {
    QStringList lines;
    lines << ConnectionFailAdvice(cause, detail);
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
                                            ReportSecrets(dataModule), dataModule.NexusConMgr->FailureCause(),
                                            dataModule.NexusConMgr->FailureDetail()));
    dialog.ShowModal();
}
