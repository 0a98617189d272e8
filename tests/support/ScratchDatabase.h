// A private installation for tests of data-aware code: a data folder of its own, reached
// in-process through the same-machine transport, with one open database on which a test makes
// the tables it needs.
#pragma once

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/db/Table.h"
#include "platform/db/Transport.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace corvane::test {

class ScratchDatabase {
public:
    /// Makes the installation and opens the database of `alias`.
    explicit ScratchDatabase(const QString& alias = QStringLiteral("rlPrivate"));
    ~ScratchDatabase();

    /// Runs SQL (several statements allowed), failing the test on error.
    void Exec(const QString& sql);
    /// A table of the database (owned by the caller), not yet open.
    std::unique_ptr<TnxTable> Table(const QString& name);
    /// A query of the database (owned by the caller), not yet open.
    std::unique_ptr<TnxQuery> Query(const QString& sql);

    TnxDatabase& Database() { return database_; }
    TnxSession& Session() { return session_; }
    /// The installation's data folder (for other processes on the same folder).
    QString Folder() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    TnxSharedMemoryTransport transport_;
    TnxRemoteServerEngine engine_;
    TnxSession session_;
    TnxDatabase database_;
};

} // namespace corvane::test
