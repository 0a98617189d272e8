// What a new installation of the suite ships, read from the application's own data files
// (Rosterly/content/shipped, compiled in as resources) and handed to the database engine by
// every program that makes installations: the schema of the contact and common databases, the
// address formats, SMS profiles, label sheets, maintenance scripts, hint rows and help
// documents of rlCommon, and the saved filters, expressions, notes templates, label designs
// and sample contacts of a contact database. The files are read once, when the first database
// is made, so a program that never makes one pays nothing for them.
#pragma once

#include "Rosterly/content/PostalAddressScript.h"
#include "platform/dbengine/InstallationContent.h"

#include <memory>
#include <mutex>

namespace corvane::content {

class InstallationContent : public dbengine::InstallationContent {
public:
    /// The content the suite ships, for InstallationOptions::Content.
    static std::shared_ptr<const InstallationContent> Shipped();

    dbengine::ShippedDatabase CommonDatabase() const override;
    dbengine::ShippedDatabase ContactDatabase(const QString& adminIniField, bool samples) const override;
    QStringList ProtectedTables() const override;

    /// The address formats, in table order (rlCommon.AddressFormats).
    static QList<TAddressFormatRow> AddressFormats();
    /// The tables of a shipped table file. A JSON array of strings stands for the text of
    /// those lines joined with CR LF; a number without a fraction is an integer. Throws
    /// Exception naming the file when it is not a table file.
    static QList<dbengine::ShippedTable> Tables(const QString& file);

private:
    struct Files {
        dbengine::ShippedDatabase Common;
        QString ContactSchema;
        QList<dbengine::ShippedTable> ContactTables;
        QList<dbengine::ShippedTable> SampleTables;
        QStringList SampleStatements;
        QStringList ProtectedTables;
    };
    /// Every file, read on first use; several threads may ask at once (a server's sessions).
    const Files& files() const;

    mutable std::once_flag filesRead_;
    mutable std::unique_ptr<const Files> files_;
};

} // namespace corvane::content
