// The application log: numbered, time-stamped lines collected in memory all through the run
// and written to one file in the documents folder when the log is destroyed. The global
// Applog exists from the program's first instruction to its last.
#pragma once

#include <QString>
#include <QStringList>

class TcvAppLog {
public:
    /// A log written to `Path`; an empty path gives the default one, documents folder /
    /// program " [" computer ", " user "].Log", found when the file is written.
    explicit TcvAppLog(const QString& Path = QString());
    /// Writes the file (replacing it), as Write does.
    virtual ~TcvAppLog();
    TcvAppLog(const TcvAppLog&) = delete;
    TcvAppLog& operator=(const TcvAppLog&) = delete;

    /// Appends the line: number, date and time, category, message as comma text.
    void Add(const QString& Category, const QString& LogMessage);

    /// The lines so far.
    const QStringList& Log() const { return FLog; }
    /// The file the log is written to.
    QString Path() const;
    /// Names the file the log is written to (a program that keeps its log elsewhere); an empty
    /// path goes back to the default one.
    void SetPath(const QString& Path) { FPath = Path; }

    /// Writes every line so far ended by CR LF, replacing the file; false when it could not be
    /// written. The first failure of the log is reported (ReportLogFailure), later ones are not.
    /// A windowed program writes its log once while its application runs, so that a failure
    /// can still be shown; the last write comes when the log is destroyed.
    bool Write();

private:
    QString FPath;
    QStringList FLog;
    QStringList FRecord;
    bool FFailureReported = false;
};

/// Tells that a log could not be written: a line on stderr and, while a windowed program runs
/// on this thread and is not being told to end, a warning message box through the dialog
/// service. Never throws.
void ReportLogFailure(const QString& message);

/// The program's application log.
extern TcvAppLog* const Applog;
