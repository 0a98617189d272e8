#include "Rosterly/content/PostalAddressScript.h"

namespace {
const QString CRLF = QStringLiteral("\r\n");
const QChar CR = QLatin1Char('\r');
} // namespace

QString PostalAddressCountry(const QString& Country) {
    // The engine's UPPER is the full Unicode upper-casing (ASCII as ASCII), so this matches
    // what it makes of the contacts' countries, also for letters beyond ASCII.
    return Country.trimmed().toUpper();
}

QString PostalAddressPattern(const QString& Country) {
    const QString country = PostalAddressCountry(Country);
    if (country.isEmpty())
        return QString();
    QString quoted = country;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('%') + quoted + QLatin1Char('%');
}

QString PostalAddressStatement(const TAddressFormatRow& Row) {
    return QStringLiteral("UPDATE Contact") + CR + QStringLiteral("SET Postal_Address = ") +
           Row.AddressFormat + CR + QStringLiteral("WHERE") + CR +
           QStringLiteral("COALESCE(UPPER(TRIM(Country)),'') LIKE '") + PostalAddressPattern(Row.Country) +
           QLatin1Char('\'') + CR + QStringLiteral("AND Manual_Postal_Address = False;");
}

QString BuildPostalAddressScript(const QList<TAddressFormatRow>& Rows) {
    QString text = QStringLiteral("START TRANSACTION;") + CRLF + CRLF;
    for (const TAddressFormatRow& row : Rows)
        text += PostalAddressStatement(row) + CRLF + CRLF;
    return text + QStringLiteral("COMMIT;") + CRLF;
}
