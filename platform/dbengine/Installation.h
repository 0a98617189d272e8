// An installation: a data folder holding the four databases, one SQLite file per alias
// (<folder>/<alias>.db). Ensure() creates the folder and any missing database with its schema
// and shipped contents (rows are only ever added to a database being created, inside the
// transaction that creates it); two processes starting at once are safe (a lock file serialises the
// creation, and each database is built under a temporary name and renamed into place).
#pragma once

#include "platform/dbengine/InstallationContent.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace corvane::dbengine {

/// What a new installation is made with. The values come from the deployment settings and the
/// content from the program that makes the installation.
struct InstallationOptions {
    /// The schema and rows of the databases. Needed only when a database is missing: without
    /// it Ensure() makes nothing and says so.
    std::shared_ptr<const InstallationContent> Content;
    /// The password of the protected table LabelDesign (stored only as a salted hash). Empty
    /// leaves the table unprotected.
    QString ProtectedTablePassword;
    /// The memo field of table Administration that holds the administration ini.
    QString AdminIniFieldName = QStringLiteral("AdminIni");
    /// Fill rlSample with the sample contacts.
    bool FillSample = true;
    /// Fill a new rlContact with the same sample contacts: a desktop's own first installation,
    /// so that a new user meets a working program. Never for a server's or an office's shared
    /// databases, and never for a contact database that exists already.
    bool SamplesInContact = false;
};

class Installation {
public:
    /// The aliases of every installation, in a stable order: rlContact, rlPrivate, rlSample, rlCommon.
    static QStringList StandardAliases();
    /// The contact databases (same tables): rlContact, rlPrivate, rlSample.
    static QStringList ContactAliases();
    /// The file name extension of a database file, without the dot.
    static QString FileExtension() { return QStringLiteral("db"); }

    /// An installation over `dataFolder` (nothing is touched until Ensure()).
    explicit Installation(QString dataFolder);

    const QString& DataFolder() const noexcept { return folder_; }
    /// The aliases served (the standard ones).
    QStringList Aliases() const { return StandardAliases(); }
    /// The alias as spelt by the installation for a name given in any case; throws
    /// EnxDatabaseError (TableNotFound) "Unknown database alias: X" when it is none.
    QString CanonicalAlias(const QString& alias) const;
    /// The file of an alias (any case).
    QString FilePath(const QString& alias) const;
    /// True when every database file exists.
    bool Complete() const;

    /// True when every contact database that exists protects its tables with `password` (or
    /// protects nothing): the deployment settings belong to this folder. A database that
    /// cannot be read counts as matching; opening it reports its own fault.
    bool ProtectedTablePasswordMatches(const QString& password) const;
    /// Throws EnxDatabaseError (AccessDenied) with words a user can act on when the folder's
    /// databases were made with another ProtectedTablePassword than the one given.
    void CheckProtectedTablePassword(const QString& password, const QString& settingsFiles) const;

    /// Creates the folder and every missing database with the schema and rows of
    /// `options.Content`.
    /// Existing databases keep their rows and get what a newer engine adds (TextCollationStamp::
    /// Upgrade); leftovers of a build that was killed midway
    /// are removed first (RemoveLeftovers). Throws EnxDatabaseError on failure, and when a
    /// database is missing and no content was given.
    void Ensure(const InstallationOptions& options) const;
    /// Removes the half-built files (and their journals) of builds whose process is gone.
    void RemoveLeftovers() const;

private:
    /// Builds the missing databases, one process at a time.
    void build(const InstallationOptions& options) const;

    QString folder_;
};

} // namespace corvane::dbengine
