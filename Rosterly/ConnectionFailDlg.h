// The window Rosterly shows instead of its main window when it cannot reach the database
// server: one read-only text with the advice, the connector's log, the application log and the
// exception log of this run, and an OK button.
#pragma once

#include "Library/cvNexusConnector.h"
#include "platform/ui/Form.h"

#include <QString>
#include <QStringList>

class QPlainTextEdit;
class TdmCR;

class TConnectionFailDlg : public TForm {
    Q_OBJECT

public:
    explicit TConnectionFailDlg(QWidget* parent = nullptr);

    /// The report text (read-only, scrolls vertically).
    QPlainTextEdit* Memo1;
    /// Closes the window.
    TButton* OKBtn;

    /// Shows `text` in the window.
    void SetReportText(const QString& text);
    QString ReportText() const;
};

/// A header line of the report: four hyphens, the title, and hyphens up to 50 characters.
QString ConnectionFailHeader(const QString& title);

/// The report's first item: a first line that names the cause the connector found, then what
/// to do about it (the message that showed the cause, when there is one, between them).
QString ConnectionFailAdvice(TConnectFailureCause cause, const QString& detail);

/// The report: the advice for the cause, an empty line, the connector's log, the application log and the
/// exception log under their headers, lines joined by CR LF. Every occurrence of one of the
/// `secrets` (passwords, the server key) is blotted out, so none can reach the screen.
QString ConnectionFailText(const QStringList& connectorLog, const QStringList& applicationLog,
                           const QString& exceptionLog, const QStringList& secrets,
                           TConnectFailureCause cause = TConnectFailureCause::cfNoServer,
                           const QString& detail = QString());

/// The text with every occurrence of one of the `secrets` (empty ones ignored) replaced by
/// "********", longest first, so that a secret holding a shorter one goes whole.
QString BlotOutSecrets(QString text, const QStringList& secrets);

/// Every secret that must never reach a report or a log that leaves the office: the server
/// passwords, the protected-table password, the server key, the SMTP password (clear and as
/// stored) and the administration password as the administration ini holds it.
QStringList ReportSecrets(TdmCR& dataModule);

/// Fills the window from the data module and runs it modally.
void ShowConnectionFailure(TdmCR& dataModule);
