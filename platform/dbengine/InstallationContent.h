// What a new installation's databases are made with, as the application that owns them ships
// it: the schema of each kind of database, the rows its tables start with, and the tables a
// table password protects. The engine creates the files and writes what it is given; it knows
// none of the application's tables. A program that makes installations hands an implementation
// to Installation::Ensure (through InstallationOptions); the engine never looks one up.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace corvane::dbengine {

/// Rows of one table, written in the order given. Each value is NULL (an invalid or null
/// QVariant), a bool (stored as 0 or 1), an integer, a double or text; each row has one value
/// per column.
struct ShippedTable {
    QString Name;
    QStringList Columns;
    QList<QVariantList> Rows;
};

/// One new database: the statements that make its tables and indexes, the rows its tables
/// start with (table by table, in order), and statements run after the rows (on the same
/// connection, inside the transaction that creates the database).
struct ShippedDatabase {
    QString Schema;
    QList<ShippedTable> Tables;
    QStringList Statements;
};

class InstallationContent {
public:
    virtual ~InstallationContent() = default;

    /// The common database rlCommon.
    virtual ShippedDatabase CommonDatabase() const = 0;
    /// A contact database (rlContact, rlPrivate, rlSample). `adminIniField` names the memo of
    /// the administration table; `samples` adds the sample contacts.
    virtual ShippedDatabase ContactDatabase(const QString& adminIniField, bool samples) const = 0;
    /// The tables of a contact database that its table password protects.
    virtual QStringList ProtectedTables() const = 0;
};

} // namespace corvane::dbengine
