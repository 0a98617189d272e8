// A database session: the link of one program part to the engine through a server engine,
// with its passwords and its databases. Several independent sessions live in one process.
#pragma once

#include "platform/db/Engine.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class TnxBaseServerEngine;
class TnxDatabase;

class TnxSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)

public:
    explicit TnxSession(QObject* owner = nullptr);
    ~TnxSession() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    int Tag() const;
    void SetTag(int tag);

    /// The server engine the session talks through; changing it closes the session.
    TnxBaseServerEngine* ServerEngine() const;
    void SetServerEngine(TnxBaseServerEngine* engine);

    /// Opens the session on its server engine (opening the engine when needed). Raises
    /// EnxDatabaseError when there is no engine or it cannot be reached.
    void Open();
    /// Closes the session's databases (and their data sets), then the session. Never raises:
    /// a lost link only means there is nothing left to close on the other side.
    void Close();
    bool Active() const { return id_ != 0; }
    void SetActive(bool active) { active ? Open() : Close(); }

    /// Adds a password (kept in order; given to the engine now when active, else on Open).
    void AddPassword(const QString& password);
    /// Forgets every password (an open session keeps those it already gave).
    void RemoveAllPasswords() { passwords_.clear(); }
    int PasswordCount() const { return int(passwords_.size()); }

    /// The databases of the session, in the order they were attached.
    std::vector<TnxDatabase*> Databases() const;

    /// The engine and session id while active (EDatabaseError when closed).
    corvane::db::Engine& engine() const;
    corvane::db::SessionId sessionId() const { return id_; }

private:
    friend class TnxDatabase;
    void attach(TnxDatabase* database);
    void detach(TnxDatabase* database);

    QPointer<TnxBaseServerEngine> serverEngine_;
    std::shared_ptr<corvane::db::Engine> engine_;
    corvane::db::SessionId id_ = 0;
    QStringList passwords_;
    std::vector<QPointer<TnxDatabase>> databases_;
};
