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
    /// Writes the file (replacing it). A failure is reported on stderr, never thrown.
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

private:
    /// Writes every line ended by CR LF, replacing the file. Throws EInOutError.
    void Save();

    QString FPath;
    QStringList FLog;
    QStringList FRecord;
};

/// The program's application log.
extern TcvAppLog* const Applog;
