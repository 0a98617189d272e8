// The contact rows the data-set and grid benchmarks measure with: every field filled, the
// surnames unique, the companies and cities repeating as in a real address book.
#pragma once

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace bench {

/// Adds `contacts` rows (Ident 1 to `contacts`) to the Contact table of `db`.
inline void FillContacts(TnxDatabase& db, int contacts) {
    TnxQuery q;
    q.SetDatabase(&db);
    q.SetSQLText(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO Contact (Ident, FIRSTNAME, SURNAME, COMPANY, PHONE, MOBILE, EMAIL, ADDRESS, CITY, "
            "POSTCODE, COUNTRY, NOTES) "
            "SELECT i, 'First' || (i % 977), 'Surname' || i, 'Company ' || (i % 1301) || ' Pty Ltd', "
            "'02 9' || (1000000 + i), '04' || (10000000 + i), 'person' || i || '@example.com', "
            "i || ' Long Street', 'City' || (i % 211), '' || (2000 + i % 800), 'Australia', "
            "'Met at the conference; follow up in spring.' FROM n")
            .arg(contacts));
    q.ExecSQL();
}

} // namespace bench
