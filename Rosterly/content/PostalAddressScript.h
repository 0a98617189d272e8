// The maintenance script that recomputes every contact's postal address from the address
// formats: one UPDATE per format, in table order, inside one transaction. Written into
// maintenance row 4 each time the maintenance window opens, and shipped with a new
// installation. Needs nothing but text, so that the installation can build it too.
#pragma once

#include <QList>
#include <QString>

/// One row of AddressFormats: the country it applies to and its SQL expression.
struct TAddressFormatRow {
    QString Country;
    QString AddressFormat;
};

/// The country as the script compares it: surrounding blanks removed and upper-cased as the
/// engine's UPPER does, so that it matches UPPER(TRIM(Country)) of the contacts.
QString PostalAddressCountry(const QString& Country);

/// The LIKE pattern of a format's country, as it stands between the quotes: "%", the country
/// with its single quotes doubled and "%"; empty for an empty country, which selects the
/// contacts without a country.
QString PostalAddressPattern(const QString& Country);

/// One format's statement, its pieces separated by a lone CR: "UPDATE Contact", the SET of
/// Postal_Address to the format, "WHERE", the country's LIKE and the condition that the
/// address was not typed by hand. The format's text is taken as it stands.
QString PostalAddressStatement(const TAddressFormatRow& Row);

/// The whole script: "START TRANSACTION;", an empty line, each statement followed by an empty
/// line, and "COMMIT;"; every line ended by CR LF.
QString BuildPostalAddressScript(const QList<TAddressFormatRow>& Rows);
