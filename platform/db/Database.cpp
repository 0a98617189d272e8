#include "platform/db/Database.h"

#include "platform/db/DataSet.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"

#include <algorithm>

namespace {
const char* const tagProperty = "cvTag";
}

TnxDatabase::TnxDatabase(QObject* owner) : QObject(owner) {}

TnxDatabase::~TnxDatabase() {
    Close();
    for (auto& ds : dataSets_)
        if (ds)
            ds->database_ = nullptr;
    if (session_)
        session_->detach(this);
}

int TnxDatabase::Tag() const {
    return property(tagProperty).toInt();
}
void TnxDatabase::SetTag(int tag) {
    setProperty(tagProperty, tag);
}

TnxSession* TnxDatabase::Session() const {
    return session_.data();
}

void TnxDatabase::SetSession(TnxSession* session) {
    if (session == session_)
        return;
    Close();
    if (session_)
        session_->detach(this);
    session_ = session;
    if (session_)
        session_->attach(this);
}

void TnxDatabase::SetAliasName(const QString& alias) {
    if (alias == alias_)
        return;
    if (Active())
        throw EDatabaseError(Name() + QStringLiteral(": Cannot change the alias of an open database"));
    alias_ = alias;
}

void TnxDatabase::Open() {
    if (Active())
        return;
    if (!session_)
        throw EDatabaseError(Name() + QStringLiteral(": Missing session"));
    if (alias_.trimmed().isEmpty())
        throw EDatabaseError(Name() + QStringLiteral(": Missing alias name"));
    if (!session_->Active())
        session_->Open();
    id_ = session_->engine().OpenDatabase(session_->sessionId(), alias_);
}

void TnxDatabase::Close() {
    if (!Active())
        return;
    const auto dataSets = dataSets_;
    for (const auto& ds : dataSets)
        if (ds && !ds->EditDetached()) // an edit kept over a lost link stays on screen
            ds->Close();
    const corvane::db::DatabaseId id = id_;
    id_ = 0;
    if (session_ && session_->Active()) {
        try {
            session_->engine().CloseDatabase(session_->sessionId(), id);
        } catch (const Exception&) {
            // Over a lost link the server closes it with the session.
        }
    }
}

void TnxDatabase::sessionClosing() {
    // The session goes: its databases and their data sets close, without further calls.
    Close();
}

void TnxDatabase::checkOpen() const {
    if (!Active())
        throw EDatabaseError(Name() + QStringLiteral(": The database is not open"));
}

void TnxDatabase::StartTransaction() {
    Open();
    session_->engine().StartTransaction(session_->sessionId(), id_);
}

void TnxDatabase::Commit() {
    checkOpen();
    session_->engine().Commit(session_->sessionId(), id_);
}

void TnxDatabase::Rollback() {
    checkOpen();
    session_->engine().Rollback(session_->sessionId(), id_);
}

bool TnxDatabase::InTransaction() {
    return Active() && session_->engine().InTransaction(session_->sessionId(), id_);
}

std::vector<TDataSet*> TnxDatabase::DataSets() const {
    std::vector<TDataSet*> out;
    for (const auto& ds : dataSets_)
        if (ds)
            out.push_back(ds.data());
    return out;
}

std::vector<TnxTable*> TnxDatabase::Tables() const {
    std::vector<TnxTable*> out;
    for (const auto& ds : dataSets_)
        if (auto* t = qobject_cast<TnxTable*>(ds.data()))
            out.push_back(t);
    return out;
}

std::vector<TnxQuery*> TnxDatabase::Queries() const {
    std::vector<TnxQuery*> out;
    for (const auto& ds : dataSets_)
        if (auto* q = qobject_cast<TnxQuery*>(ds.data()))
            out.push_back(q);
    return out;
}

QStringList TnxDatabase::TableNames() {
    Open();
    return session_->engine().TableNames(session_->sessionId(), id_);
}

void TnxDatabase::attach(TDataSet* dataSet) {
    for (const auto& ds : dataSets_)
        if (ds == dataSet)
            return;
    dataSets_.push_back(dataSet);
}

void TnxDatabase::detach(TDataSet* dataSet) {
    dataSets_.erase(std::remove_if(dataSets_.begin(), dataSets_.end(),
                                   [&](const QPointer<TDataSet>& d) { return !d || d == dataSet; }),
                    dataSets_.end());
}
