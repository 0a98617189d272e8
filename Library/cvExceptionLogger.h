// The exception logger: records every exception thrown anywhere in the process, handled or
// not, with its class, message, the place it was thrown and the call frames it passed through
// up to the one that caught it. One section per run of an ini text kept in memory, written to
// the exception log file in the documents folder when the logger is destroyed.
#pragma once

#include "platform/os/IniText.h"
#include "platform/os/ThrowHook.h"
#include "platform/ui/Component.h"

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class TcvExceptionLogger : public TComponent, private ThrowObserver {
    Q_OBJECT
    Q_PROPERTY(QString FileID READ FileID WRITE SetFileID)
    Q_PROPERTY(bool ClearLogOnStartup READ ClearLogOnStartup WRITE SetClearLogOnStartup)
    Q_PROPERTY(bool AutoStartTracking READ AutoStartTracking WRITE SetAutoStartTracking)
    Q_PROPERTY(QString IgnoreUnits READ IgnoreUnits WRITE SetIgnoreUnits)

public:
    /// Sets the defaults and registers with the throw hook (nothing is recorded before
    /// StartTracking).
    explicit TcvExceptionLogger(QObject* owner = nullptr);
    /// Unregisters and writes the log file, replacing it. A failure to write is reported on
    /// stderr (a destructor must not throw).
    ~TcvExceptionLogger() override;

    /// Middle part of the file name ("Exception Log").
    QString FileID() const { return fileID_; }
    void SetFileID(const QString& id) { fileID_ = id; }
    /// Empty the log when loaded.
    bool ClearLogOnStartup() const { return clearLogOnStartup_; }
    void SetClearLogOnStartup(bool clear) { clearLogOnStartup_ = clear; }
    /// Start tracking when loaded.
    bool AutoStartTracking() const { return autoStartTracking_; }
    void SetAutoStartTracking(bool start) { autoStartTracking_ = start; }
    /// Exceptions thrown in a unit (source file name without folder and extension) whose
    /// lower-cased name occurs in this text are not recorded.
    QString IgnoreUnits() const { return ignoreUnits_; }
    void SetIgnoreUnits(const QString& units) { ignoreUnits_ = units; }

    /// To be called by the creator once the stored properties are set: reads the existing
    /// file, picks this run's section, then clears and starts tracking as the properties say.
    /// Throws EInOutError when an existing file cannot be read.
    virtual void Loaded();
    /// Removes every section and makes this run's section "0".
    void ClearExceptionLog();
    /// Writes the "ID" section and starts recording.
    void StartTracking();
    /// The whole log as the file would hold it.
    QString GetCurrentLog();
    /// The last section's name as a number when there are two or more sections (-1 when it is
    /// no number), else -1.
    int GetLastSessionIndex();
    /// documents folder / program " " FileID " [" computer ", " user "].Ini"
    QString GetLogFilePath() const;

private:
    struct Record {
        qint64 msecs = 0;
        QString className;
        QString message;
        bool hasMessage = false;
        const std::type_info* type = nullptr;
        void* object = nullptr;
        std::thread::id thread;
        std::vector<TThrowFrame> frames;
        std::uintptr_t handler = 0;
    };

    void Thrown(void* object, const std::type_info& type, const TThrowFrame* frames, int count) override;
    void Caught(void* object, std::uintptr_t handler) override;
    void writePendingLocked();
    void writeRecord(const Record& record);
    void save();

    QString fileID_ = QStringLiteral("Exception Log");
    bool clearLogOnStartup_ = false;
    bool autoStartTracking_ = true;
    QString ignoreUnits_;

    IniText FMemIniFile;
    int FSessionIndex = 0;
    int FExceptionIndex = 0;
    bool loaded_ = false;

    std::mutex writerMutex_; ///< around the ini, the indexes and turning records into text
    std::mutex mutex_;       ///< around the pending records (one recording at a time)
    std::vector<Record> pending_;
    std::atomic<bool> tracking_{false};
};
