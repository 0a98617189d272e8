#include "platform/dbengine/Schema.h"

#include <QStringList>

namespace corvane::dbengine {

QString Schema::SortIndexesSql() {
    // ORDER BY sorts text with cv_text (numbers are not affected by it), so only an index of
    // that collation gives the grid its first rows without sorting the whole table. The plain
    // indexes of the shipped schema stay for exact look-ups and MAX(Ident).
    return QStringLiteral(
        "CREATE INDEX IF NOT EXISTS CONTACT_Ident_Order ON CONTACT (Ident COLLATE cv_text);\n"
        "CREATE INDEX IF NOT EXISTS CONTACT_Surname_Order ON CONTACT (SURNAME COLLATE cv_text, "
        "FIRSTNAME COLLATE cv_text);\n"
        "CREATE INDEX IF NOT EXISTS CONTACT_Company_Order ON CONTACT (COMPANY COLLATE cv_text);\n");
}

QStringList Schema::SortIndexes() {
    return {QStringLiteral("CONTACT_Ident_Order"), QStringLiteral("CONTACT_Surname_Order"),
            QStringLiteral("CONTACT_Company_Order")};
}

QString Schema::EngineInfoSql() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS cvx_EngineInfo (Name TEXT PRIMARY KEY, Value TEXT);");
}

QString Schema::TablePasswordsSql() {
    return QStringLiteral("CREATE TABLE cvx_TablePasswords (TableName TEXT PRIMARY KEY COLLATE NOCASE, "
                          "PasswordHash TEXT NOT NULL);");
}

} // namespace corvane::dbengine
