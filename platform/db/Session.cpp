#include "platform/db/Session.h"

#include "platform/db/Database.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/db/Transport.h"

#include <algorithm>

namespace {
const char* const tagProperty = "cvTag";
}

TnxSession::TnxSession(QObject* owner) : QObject(owner) {}

TnxSession::~TnxSession() {
    Close();
    for (auto& db : databases_)
        if (db)
            db->session_ = nullptr;
}

int TnxSession::Tag() const {
    return property(tagProperty).toInt();
}
void TnxSession::SetTag(int tag) {
    setProperty(tagProperty, tag);
}

TnxBaseServerEngine* TnxSession::ServerEngine() const {
    return serverEngine_.data();
}

void TnxSession::SetServerEngine(TnxBaseServerEngine* engine) {
    if (engine == serverEngine_)
        return;
    Close();
    serverEngine_ = engine;
}

void TnxSession::Open() {
    if (Active())
        return;
    if (!serverEngine_)
        throw EnxDatabaseError(Name() + QStringLiteral(": The session has no server engine."),
                               nxErrorCodes::InvalidRequest);
    if (!serverEngine_->Active())
        serverEngine_->Open();
    std::shared_ptr<corvane::db::Engine> engine = serverEngine_->Engine();
    if (!engine)
        throw EnxDatabaseError::LostCommunication();
    const corvane::db::SessionId id = engine->OpenSession();
    try {
        for (const QString& password : passwords_)
            engine->AddPassword(id, password);
    } catch (...) {
        try {
            engine->CloseSession(id);
        } catch (const Exception&) {
            // The password's failure is the one to report; the half-open session goes anyway.
        }
        throw;
    }
    engine_ = std::move(engine);
    id_ = id;
}

void TnxSession::Close() {
    if (!Active())
        return;
    const auto databases = databases_;
    for (const auto& db : databases)
        if (db)
            db->sessionClosing();
    try {
        if (engine_->Connected())
            engine_->CloseSession(id_);
    } catch (const Exception&) {
        // A lost link: the server ends the session on its side.
    }
    engine_.reset();
    id_ = 0;
}

void TnxSession::AddPassword(const QString& password) {
    passwords_.append(password);
    if (Active())
        engine().AddPassword(id_, password);
}

std::vector<TnxDatabase*> TnxSession::Databases() const {
    std::vector<TnxDatabase*> out;
    for (const auto& db : databases_)
        if (db)
            out.push_back(db.data());
    return out;
}

corvane::db::Engine& TnxSession::engine() const {
    if (!Active())
        throw EDatabaseError(Name() + QStringLiteral(": The session is not active"));
    // The engine stays reachable only while the server engine and its transport are up; once
    // the transport went down every call fails as a lost link does.
    if (!serverEngine_ || !serverEngine_->Active() || serverEngine_->Engine() != engine_ ||
        !engine_->Connected())
        throw EnxDatabaseError::LostCommunication();
    return *engine_;
}

void TnxSession::attach(TnxDatabase* database) {
    for (const auto& db : databases_)
        if (db == database)
            return;
    databases_.push_back(database);
}

void TnxSession::detach(TnxDatabase* database) {
    databases_.erase(std::remove_if(databases_.begin(), databases_.end(),
                                    [&](const QPointer<TnxDatabase>& d) { return !d || d == database; }),
                     databases_.end());
}
