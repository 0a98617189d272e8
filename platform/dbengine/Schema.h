// The schema of an installation's databases: the three contact databases (rlContact,
// rlPrivate, rlSample) share one set of tables, and rlCommon holds the tables every contact
// database reaches as "rlCommon.X".
//
// Choices the programs leave to the engine: CONTACT's physical field order is the order the
// programs list its fields in (SeqNo, Ident, names, company, phones, e-mail, web, address,
// postal address, notes, tags) and its string sizes are those below; Internal_Tag is an
// integer; the tables' "integer key" ID fields are INTEGER PRIMARY KEY (the row id, so a row
// written without an ID still gets one), and only Expressions.ID, LabelDesign.LabelDesignID
// and CONTACT.SeqNo are auto-increment. No look-up field is unique beyond the keys, so a
// duplicated row keeps every field but its key. Multi-line texts are memos (CLOB);
// HelpDocs.Index is an integer and SMSProfiles.MessageCost a float.
#pragma once

#include <QString>
#include <QStringList>

namespace corvane::dbengine {

class Schema {
public:
    /// The DDL of a contact database. `adminIniField` names the memo of table Administration.
    static QString ContactDatabaseSql(const QString& adminIniField);
    /// The DDL of the common database.
    static QString CommonDatabaseSql();
    /// The DDL of the engine's own table of table passwords (in each contact database).
    static QString TablePasswordsSql();
    /// The indexes of CONTACT in the text collation cv_text, for the grid's sort orders (ident,
    /// surname and first name, company); CREATE INDEX IF NOT EXISTS, so it also upgrades an
    /// older database. They need cv_text registered to be written.
    static QString SortIndexesSql();
    /// The names of those indexes.
    static QStringList SortIndexes();
    /// The engine's own table of facts about the database file (name and value), such as the
    /// identity of the collation its indexes were built with.
    static QString EngineInfoSql();
    /// The tables protected by the table password.
    static QStringList ProtectedTables();
};

} // namespace corvane::dbengine
