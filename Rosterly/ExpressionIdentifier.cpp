#include "Rosterly/ExpressionIdentifier.h"

#include <QSet>
#include <QStringList>

namespace {

bool isAsciiLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

const QSet<QString>& keywords() {
    // The engine's keywords and the words the dialect adds (TRUE, FALSE, IGNORE CASE, START
    // TRANSACTION, the CAST types).
    static const QSet<QString> words = [] {
        const QStringList list =
            QStringLiteral(
                "ABORT ACTION ADD AFTER ALL ALTER ALWAYS ANALYZE AND AS ASC ATTACH AUTOINCREMENT BEFORE "
                "BEGIN "
                "BETWEEN BOOLEAN BY CASCADE CASE CAST CHECK CLOB COLLATE COLUMN COMMIT CONFLICT CONSTRAINT "
                "CREATE "
                "CROSS CURRENT CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP DATABASE DEFAULT DEFERRABLE "
                "DEFERRED "
                "DELETE DESC DETACH DISTINCT DO DROP EACH ELSE END ESCAPE EXCEPT EXCLUDE EXCLUSIVE EXISTS "
                "EXPLAIN "
                "FAIL FALSE FILTER FIRST FOLLOWING FOR FOREIGN FROM FULL GENERATED GLOB GROUP GROUPS HAVING "
                "IF "
                "IGNORE IMMEDIATE IN INDEX INDEXED INITIALLY INNER INSERT INSTEAD INTERSECT INTO IS ISNULL "
                "JOIN "
                "KEY LAST LEFT LIKE LIMIT MATCH MATERIALIZED NATURAL NO NOT NOTHING NOTNULL NULL NULLS OF "
                "OFFSET "
                "ON OR ORDER OTHERS OUTER OVER PARTITION PLAN PRAGMA PRECEDING PRIMARY QUERY RAISE RANGE "
                "RECURSIVE REFERENCES REGEXP REINDEX RELEASE RENAME REPLACE RESTRICT RETURNING RIGHT "
                "ROLLBACK ROW "
                "ROWS SAVEPOINT SELECT SET START TABLE TEMP TEMPORARY THEN TIES TO TOP TRANSACTION TRIGGER "
                "TRUE "
                "UNBOUNDED UNION UNIQUE UPDATE USING VACUUM VALUES VARCHAR VIEW VIRTUAL WHEN WHERE WINDOW "
                "WITH "
                "WITHOUT")
                .split(u' ');
        return QSet<QString>(list.begin(), list.end());
    }();
    return words;
}

QString asciiUpper(const QString& text) {
    QString result = text;
    for (QChar& c : result)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return result;
}

} // namespace

bool IsSqlKeyword(const QString& word) {
    return keywords().contains(asciiUpper(word));
}

QString ExpressionIdentifierProblem(const QString& identifier) {
    if (identifier.isEmpty())
        return QStringLiteral("An expression needs an identifier.");
    bool plain = isAsciiLetter(identifier[0]) || identifier[0] == u'_';
    for (QChar c : identifier)
        plain = plain && (isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_');
    if (!plain)
        return QStringLiteral("The identifier \"%1\" is not a plain identifier: it must begin with a letter "
                              "or an underscore and hold only the letters A to Z, digits and underscores.")
            .arg(identifier);
    if (IsSqlKeyword(identifier))
        return QStringLiteral("The identifier \"%1\" is an SQL keyword: it would change every filter that "
                              "uses the word. Choose another identifier.")
            .arg(identifier);
    return QString();
}
