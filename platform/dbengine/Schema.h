// The engine's own part of an installation's schema: its table of table passwords and its
// table of facts about the file, in every database it makes, and the sort indexes it keeps on
// CONTACT in its text collation cv_text, which it writes into each new contact database and
// adds to older ones (TextCollationStamp::Upgrade). The application's tables come from the
// installation's content (InstallationContent).
#pragma once

#include <QString>
#include <QStringList>

namespace corvane::dbengine {

class Schema {
public:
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
};

} // namespace corvane::dbengine
