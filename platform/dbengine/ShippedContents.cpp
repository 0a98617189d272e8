#include "platform/dbengine/ShippedContents.h"

#include "platform/dbengine/HelpDocuments.h"
#include "platform/dbengine/SqlFunctions.h"

#include "Rosterly/PostalAddressScript.h"

#include "platform/dbengine/EnxDatabaseError.h"

#include <sqlite3.h>

#include <QStringList>
#include <QVariant>
#include <QVector>

#include <cstdint>

namespace corvane::dbengine {

namespace {

// Inserts rows through one prepared statement.
class Inserter {
public:
    Inserter(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) {
            fail();
        }
    }
    ~Inserter() { sqlite3_finalize(st_); }
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;

    void row(const QVector<QVariant>& values) {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            if (!v.isValid() || v.isNull()) {
                sqlite3_bind_null(st_, i + 1);
            } else if (v.typeId() == QMetaType::Bool) {
                sqlite3_bind_int(st_, i + 1, v.toBool() ? 1 : 0);
            } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
                sqlite3_bind_int64(st_, i + 1, v.toLongLong());
            } else if (v.typeId() == QMetaType::Double) {
                sqlite3_bind_double(st_, i + 1, v.toDouble());
            } else {
                const QByteArray t = v.toString().toUtf8();
                sqlite3_bind_text(st_, i + 1, t.constData(), t.size(), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(st_) != SQLITE_DONE) {
            fail();
        }
    }

private:
    [[noreturn]] void fail() {
        throw EnxDatabaseError(QStringLiteral("The shipped contents could not be written: %1")
                                   .arg(QString::fromUtf8(sqlite3_errmsg(db_))),
                               nxErrorCodes::General);
    }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

const QString CRLF = QStringLiteral("\r\n");

// ---- address formats ----------------------------------------------------------------------

// Formats are SQL expressions over CONTACT's fields that give the postal address, its lines
// joined with CR LF. A part that is missing (NULL or blanks) leaves no trace: no empty line and
// no separator at the start or end of a line.

// One part of a line: the field's text without blanks around it, NULL when there is none.
QString part(const char* field, bool upper = false) {
    const QString text = QStringLiteral("NULLIF(TRIM(%1), '')").arg(QString::fromLatin1(field));
    return upper ? QStringLiteral("UPPER(%1)").arg(text) : text;
}

// One line of several parts: each part after the first comes with the separator that stands
// before it; a missing part takes its separator with it. NULL when no part is there.
struct Piece {
    QString Separator;
    QString Text;
};
QString line(const QList<Piece>& pieces) {
    QStringList terms;
    for (const Piece& p : pieces) {
        terms << (p.Separator.isEmpty()
                      ? QStringLiteral("COALESCE(%1, '')").arg(p.Text)
                      : QStringLiteral("COALESCE('%1' || %2, '')").arg(p.Separator, p.Text));
    }
    return QStringLiteral("NULLIF(TRIM(%1), '')").arg(terms.join(QStringLiteral(" || ")));
}

// The lines, missing ones left out: each present line is put after a CR LF, and the first CR LF
// is cut off again.
QString lines(const QStringList& texts) {
    QStringList terms;
    for (const QString& t : texts) {
        terms << QStringLiteral("COALESCE(CHAR(13, 10) || %1, '')").arg(t);
    }
    // One line of the address to one line of the text, so that the format reads in the editor.
    return QStringLiteral("SUBSTR(%1, 3)").arg(terms.join(QStringLiteral(" ||\r\n")));
}

QString countryLine(const char* name) {
    return QStringLiteral("'%1'").arg(QString::fromLatin1(name));
}

struct AddressFormatRow {
    const char* Country;
    QString Format;
};

QList<AddressFormatRow> addressFormats() {
    const QString street = part("Address");
    // Australia Post: the locality (the suburb, else the town), the state and the postcode on
    // the last line, locality and state in capitals.
    const QString australia =
        lines({street,
               line({{QString(), QStringLiteral("UPPER(COALESCE(%1, %2))").arg(part("Suburb"), part("City"))},
                     {QStringLiteral(" "), part("State", true)},
                     {QStringLiteral(" "), part("Postcode")}})});
    return {
        // Contacts without a country: the home market's layout.
        {"", australia},
        {"AUSTRALIA", australia},
        // NZ Post: the suburb on its own line, then the town or city and the postcode.
        {"NEW ZEALAND", lines({street, part("Suburb"),
                               line({{QString(), part("City")}, {QStringLiteral(" "), part("Postcode")}}),
                               countryLine("NEW ZEALAND")})},
        // Royal Mail: the locality, the post town in capitals, the postcode on its own line.
        {"UNITED KINGDOM", lines({street, part("Suburb"), part("City", true), part("Postcode", true),
                                  countryLine("UNITED KINGDOM")})},
        // USPS: city, state and ZIP Code on one line, in capitals.
        {"USA", lines({street,
                       line({{QString(), part("City", true)},
                             {QStringLiteral(" "), part("State", true)},
                             {QStringLiteral(" "), part("Postcode")}}),
                       countryLine("USA")})},
        // Canada Post: municipality, province and postal code on one line in capitals, two
        // blanks before the postal code.
        {"CANADA", lines({street,
                          line({{QString(), part("City", true)},
                                {QStringLiteral(" "), part("State", true)},
                                {QStringLiteral("  "), part("Postcode", true)}}),
                          countryLine("CANADA")})},
        // Deutsche Post: the postcode before the town.
        {"GERMANY", lines({street, line({{QString(), part("Postcode")}, {QStringLiteral(" "), part("City")}}),
                           countryLine("GERMANY")})},
        // La Poste: the lieu-dit on its own line, then the postcode and the town in capitals.
        {"FRANCE", lines({street, part("Suburb"),
                          line({{QString(), part("Postcode")}, {QStringLiteral(" "), part("City", true)}}),
                          countryLine("FRANCE")})},
        // PostNL: the postcode, two blanks and the town in capitals.
        {"NETHERLANDS",
         lines({street,
                line({{QString(), part("Postcode", true)}, {QStringLiteral("  "), part("City", true)}}),
                countryLine("NETHERLANDS")})},
        // An Post: the locality, the post town (with its Dublin district), the county, and the
        // Eircode on its own line.
        {"IRELAND", lines({street, part("Suburb"), part("City"), part("State"), part("Postcode", true),
                           countryLine("IRELAND")})},
        // South African Post Office: the suburb, the town, and the postal code last on its own.
        {"SOUTH AFRICA",
         lines({street, part("Suburb"), part("City"), part("Postcode"), countryLine("SOUTH AFRICA")})},
    };
}

QList<TAddressFormatRow> addressFormatRows() {
    QList<TAddressFormatRow> rows;
    for (const AddressFormatRow& f : addressFormats())
        rows.append({QString::fromUtf8(f.Country), f.Format});
    return rows;
}

// The statements of the maintenance script that applies the address formats, as the
// maintenance window writes them.
QStringList postalAddressStatements() {
    QStringList statements;
    for (const TAddressFormatRow& row : addressFormatRows())
        statements << PostalAddressStatement(row);
    return statements;
}

QString postalAddressScript() {
    return BuildPostalAddressScript(addressFormatRows());
}

QString capitaliseScript() {
    QString text = QStringLiteral("START TRANSACTION;") + CRLF;
    for (const char* field : {"Firstname", "Surname", "Firstname1", "Surname1", "Suburb", "City"}) {
        const QString f = QString::fromLatin1(field);
        // Only names typed all in capitals or all in small letters are changed.
        text +=
            QStringLiteral("UPDATE Contact SET %1 = UPPER(SUBSTR(%1, 1, 1)) || LOWER(SUBSTR(%1, 2))").arg(f) +
            CRLF + QStringLiteral("WHERE NOT %1 IS NULL AND (%1 = UPPER(%1) OR %1 = LOWER(%1));").arg(f) +
            CRLF;
    }
    return text + QStringLiteral("COMMIT;") + CRLF;
}

QString cleanUpScript() {
    static const char* const strings[] = {"Firstname", "Surname", "Salute",   "Firstname1",      "Surname1",
                                          "Salute1",   "Company", "Phone",    "Alternate_Phone", "Fax",
                                          "Mobile",    "Email",   "Internet", "Address",         "Suburb",
                                          "City",      "State",   "Postcode", "Country"};
    QString text = QStringLiteral("START TRANSACTION;") + CRLF;
    QStringList sets;
    for (const char* s : strings) {
        sets << QStringLiteral("%1 = NULLIF(TRIM(%1), '')").arg(QString::fromLatin1(s));
    }
    text += QStringLiteral("UPDATE Contact SET") + CRLF + sets.join(QStringLiteral(",") + CRLF) +
            QStringLiteral(";") + CRLF;
    text += QStringLiteral("UPDATE Contact SET Notes = NULL WHERE TRIM(Notes) = '';") + CRLF;
    text += QStringLiteral("UPDATE Contact SET Email = LOWER(Email) WHERE NOT Email IS NULL;") + CRLF;
    text += QStringLiteral(
                "UPDATE Contact SET Manual_Postal_Address = False WHERE Manual_Postal_Address IS NULL;") +
            CRLF;
    text += QStringLiteral("UPDATE Contact SET User_Tag = False WHERE User_Tag IS NULL;") + CRLF;
    return text + QStringLiteral("COMMIT;") + CRLF;
}

// ---- label sheets -------------------------------------------------------------------------

struct Sheet {
    const char* Description;
    const char* Memo;
    double PageW, PageH, Left, Top, LabelW, LabelH, ColPitch, RowPitch;
    int Across, Down;
    double Radius;
};

const Sheet kSheets[] = {
    {"A4 21 labels 63.5 x 38.1 mm", "3 across, 7 down. The common address label sheet.", 210, 297, 7.2, 15.15,
     63.5, 38.1, 66.0, 38.1, 3, 7, 2.5},
    {"A4 14 labels 99.1 x 38.1 mm", "2 across, 7 down.", 210, 297, 4.65, 15.15, 99.1, 38.1, 101.6, 38.1, 2, 7,
     2.5},
    {"A4 24 labels 63.5 x 33.9 mm", "3 across, 8 down.", 210, 297, 7.2, 12.9, 63.5, 33.9, 66.0, 33.9, 3, 8,
     2.5},
    {"A4 8 labels 99.1 x 67.7 mm", "2 across, 4 down. Parcel labels.", 210, 297, 4.65, 13.1, 99.1, 67.7,
     101.6, 67.7, 2, 4, 3.0},
    {"A4 40 labels 45.7 x 25.4 mm", "4 across, 10 down. Small return-address labels.", 210, 297, 9.85, 21.5,
     45.7, 25.4, 48.2, 25.4, 4, 10, 1.5},
    {"A4 single label 200 x 287 mm", "One label on the whole page.", 210, 297, 5, 5, 200, 287, 200, 287, 1, 1,
     0},
    {"Letter 30 labels 2.625 x 1 in", "3 across, 10 down. The common US address label sheet.", 215.9, 279.4,
     4.7625, 12.7, 66.675, 25.4, 69.85, 25.4, 3, 10, 1.6},
    {"Letter 10 labels 4 x 2 in", "2 across, 5 down. Shipping labels.", 215.9, 279.4, 3.96875, 12.7, 101.6,
     50.8, 106.3625, 50.8, 2, 5, 1.6},
    {"Letter 14 labels 4 x 1.33 in", "2 across, 7 down.", 215.9, 279.4, 3.96875, 21.1667, 101.6, 33.8667,
     106.3625, 33.8667, 2, 7, 1.6},
    {"Letter 80 labels 1.75 x 0.5 in", "4 across, 20 down. Return-address labels.", 215.9, 279.4, 7.62, 12.7,
     44.45, 12.7, 52.07, 12.7, 4, 20, 1.0},
    {"Letter 6 labels 4 x 3.33 in", "2 across, 3 down.", 215.9, 279.4, 3.96875, 12.7, 101.6, 84.6667,
     106.3625, 84.6667, 2, 3, 1.6},
};

double round4(double v) {
    return std::round(v * 10000.0) / 10000.0;
}

// ---- sample contacts ----------------------------------------------------------------------

// A small deterministic generator: the same installation contents on every machine.
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    template <typename T> const T& pick(const QList<T>& list) { return list[below(int(list.size()))]; }

private:
    std::uint32_t state_;
};

// A town of a country: its postal parts, its telephone numbers in a range kept free for films
// and books (each "#" a digit), and the post-box line and postcode of its post office.
struct Place {
    const char* Suburb;
    const char* City;
    const char* State;
    const char* Postcode;
    const char* Phone;
    const char* BoxPostcode;
};

enum class HouseNumber { BeforeStreet, AfterStreet };

struct Country {
    const char* Name; // as stored in CONTACT.COUNTRY (null for some home contacts)
    QList<const char*> Men;
    QList<const char*> Women;
    QList<const char*> Surnames;
    QList<const char*> Streets;
    HouseNumber Number;
    QList<Place> Places;
    QList<const char*> Mobiles; // formats ("#" a digit) or whole numbers
    QList<const char*> CompanyFirst;
    QList<const char*> CompanySecond;
    QList<const char*> CompanyForms; // legal forms of the country, the common ones repeated
    // A post-box address: the box line and the lines below it, in the country's layout.
    QString (*Box)(const Place&, int number);
    const char* Tld;
    int Weight;
};

QString u(const char* text) {
    return QString::fromUtf8(text);
}

QString boxAustralia(const Place& p, int n) {
    return QStringLiteral("PO Box %1").arg(n) + CRLF + u(p.Suburb).toUpper() + u' ' + u(p.State) + u' ' +
           u(p.BoxPostcode);
}
QString boxNewZealand(const Place& p, int n) {
    return QStringLiteral("PO Box %1").arg(n) + CRLF + u(p.City) + u' ' + u(p.BoxPostcode);
}
QString boxUnitedKingdom(const Place& p, int n) {
    return QStringLiteral("PO Box %1").arg(n) + CRLF + u(p.City).toUpper() + CRLF + u(p.BoxPostcode);
}
QString boxUsa(const Place& p, int n) {
    return QStringLiteral("PO Box %1").arg(n) + CRLF + u(p.City).toUpper() + u' ' + u(p.State) + u' ' +
           u(p.BoxPostcode);
}
QString boxCanada(const Place& p, int n) {
    // Canada Post names the station; Montréal's in French.
    const bool french = u(p.State) == QLatin1String("QC");
    return (french ? QStringLiteral("CP %1 SUCC CENTRE-VILLE") : QStringLiteral("PO BOX %1 STN MAIN"))
               .arg(n) +
           CRLF + u(p.City).toUpper() + u' ' + u(p.State) + QStringLiteral("  ") + u(p.BoxPostcode);
}
QString boxGermany(const Place& p, int n) {
    // Deutsche Post writes the box number in pairs of digits from the right.
    QString digits = QString::number(100000 + n * 7);
    QString grouped;
    while (!digits.isEmpty()) {
        grouped.prepend(digits.right(2));
        digits.chop(2);
        if (!digits.isEmpty()) {
            grouped.prepend(u' ');
        }
    }
    return QStringLiteral("Postfach ") + grouped + CRLF + u(p.BoxPostcode) + u' ' + u(p.City);
}
QString boxFrance(const Place& p, int n) {
    return QStringLiteral("BP %1").arg(40000 + n) + CRLF + u(p.BoxPostcode) + u' ' + u(p.City).toUpper() +
           QStringLiteral(" CEDEX");
}
QString boxNetherlands(const Place& p, int n) {
    return QStringLiteral("Postbus %1").arg(n) + CRLF + u(p.BoxPostcode) + QStringLiteral("  ") +
           u(p.City).toUpper();
}
QString boxIreland(const Place& p, int n) {
    return QStringLiteral("PO Box %1").arg(n) + CRLF + u(p.City) + CRLF + u(p.BoxPostcode);
}
QString boxSouthAfrica(const Place& p, int n) {
    return QStringLiteral("PO Box %1").arg(n) + CRLF + u(p.City) + CRLF + u(p.BoxPostcode);
}

const QList<const char*> kMenEn = {"James", "William", "Jack",   "Thomas",  "Noah",    "Oliver",
                                   "Lucas", "Henry",   "Samuel", "Daniel",  "Matthew", "Liam",
                                   "Ethan", "Harry",   "Joshua", "Benjamin"};
const QList<const char*> kWomenEn = {"Olivia", "Charlotte", "Amelia", "Isla",   "Mia",    "Grace",
                                     "Chloe",  "Ruby",      "Emily",  "Sophie", "Hannah", "Zoe",
                                     "Ava",    "Ella",      "Lily",   "Evie"};
const QList<const char*> kSurnamesEn = {
    "Smith",    "Jones",    "Williams", "Brown",     "Wilson",   "Taylor", "Johnson", "White",    "Martin",
    "Anderson", "Thompson", "Nguyen",   "Thomas",    "Walker",   "Harris", "Lee",     "Ryan",     "Robinson",
    "Kelly",    "King",     "Davies",   "O'Brien",   "McKenzie", "Clarke", "Hughes",  "Edwards",  "Campbell",
    "Fraser",   "Murphy",   "Reid",     "Gallagher", "Patel",    "Chen",   "Stewart", "MacDonald"};
const QList<const char*> kMenUs = {"Michael", "David",   "Christopher", "Joshua", "Andrew", "Ryan",
                                   "Tyler",   "Brandon", "Kevin",       "Jason",  "Eric",   "Marcus"};
const QList<const char*> kWomenUs = {"Jennifer", "Jessica", "Ashley",   "Sarah",  "Megan",   "Lauren",
                                     "Rachel",   "Amanda",  "Brittany", "Nicole", "Heather", "Kayla"};
const QList<const char*> kSurnamesUs = {
    "Johnson",  "Williams",  "Miller", "Davis", "Garcia",   "Rodriguez", "Martinez", "Anderson", "Jackson",
    "Thompson", "Hernandez", "Moore",  "Lopez", "Gonzalez", "Clark",     "Lewis",    "Walker",   "Young"};
const QList<const char*> kMenZa = {"Thabo", "Sipho", "Pieter", "Johan", "Lwazi", "Ruan", "Themba", "Kyle"};
const QList<const char*> kWomenZa = {"Naledi", "Zanele", "Anika",    "Lerato",
                                     "Mieke",  "Thandi", "Busisiwe", "Chantal"};
const QList<const char*> kSurnamesZa = {"Nkosi",   "Dlamini",   "van der Merwe", "Botha",  "Naidoo",
                                        "Mokoena", "Pretorius", "Khumalo",       "Pillay", "Smit"};
const QList<const char*> kMenIe = {"Conor", "Seán", "Cian", "Darragh", "Oisín", "Patrick", "Eoin", "Ciarán"};
const QList<const char*> kWomenIe = {"Aoife",  "Siobhán", "Niamh", "Saoirse",
                                     "Róisín", "Ciara",   "Orla",  "Sinéad"};
const QList<const char*> kSurnamesIe = {"Murphy", "Kelly",    "O'Sullivan", "Walsh", "O'Brien",  "Byrne",
                                        "Ryan",   "O'Connor", "O'Neill",    "Doyle", "McCarthy", "Gallagher"};
const QList<const char*> kMenDe = {"Lukas",  "Jonas",  "Felix",   "Maximilian", "Paul",
                                   "Jürgen", "Tobias", "Florian", "Jörg"};
const QList<const char*> kWomenDe = {"Anna",   "Lena",  "Marie",   "Sophie",
                                     "Leonie", "Käthe", "Johanna", "Ursula"};
const QList<const char*> kSurnamesDe = {"Müller",  "Schmidt",    "Schneider", "Fischer", "Weber",
                                        "Meyer",   "Wagner",     "Becker",    "Schulz",  "Hoffmann",
                                        "Koch",    "Bauer",      "Richter",   "Wolf",    "Schröder",
                                        "Neumann", "Zimmermann", "Braun",     "Krüger",  "Hartmann"};
const QList<const char*> kMenFr = {"Hugo",   "Louis",  "Théo",    "Gabriel",
                                   "Arthur", "Mathéo", "Raphaël", "Julien"};
const QList<const char*> kWomenFr = {"Camille", "Léa", "Chloé",  "Manon", "Inès",
                                     "Élodie",  "Zoé", "Océane", "Amélie"};
const QList<const char*> kSurnamesFr = {"Martin",  "Bernard", "Dubois", "Thomas",  "Robert", "Richard",
                                        "Petit",   "Durand",  "Leroy",  "Moreau",  "Simon",  "Laurent",
                                        "Lefèvre", "Michel",  "Garcia", "Fontaine"};
const QList<const char*> kMenNl = {"Daan", "Sem", "Lars", "Bram", "Thijs", "Joris", "Ruben", "Pieter"};
const QList<const char*> kWomenNl = {"Emma", "Julia", "Sanne", "Fleur", "Noor", "Lotte", "Anouk", "Femke"};
const QList<const char*> kSurnamesNl = {"de Jong",  "Jansen",  "de Vries", "van den Berg",
                                        "van Dijk", "Bakker",  "Visser",   "Smit",
                                        "Meijer",   "de Boer", "Mulder",   "de Groot"};

const QList<const char*> kTradesEn = {"Trading",  "Consulting", "Logistics", "Design",   "Engineering",
                                      "Legal",    "Accounting", "Builders",  "Catering", "Media",
                                      "Software", "Imports",    "Nursery",   "Dental",   "Architects"};

// Australia's mobiles: the numbers the regulator keeps for films and books.
const QList<const char*> kMobilesAu = {
    "0491 570 006", "0491 570 156", "0491 570 157", "0491 570 158", "0491 570 159", "0491 570 110",
    "0491 570 313", "0491 570 737", "0491 571 266", "0491 571 491", "0491 571 804", "0491 572 549",
    "0491 572 665", "0491 572 983", "0491 573 770", "0491 573 087", "0491 574 118", "0491 574 632",
    "0491 575 254", "0491 575 789", "0491 576 398", "0491 576 801", "0491 577 426", "0491 577 644",
    "0491 578 957", "0491 578 148", "0491 578 888", "0491 579 212", "0491 579 760", "0491 579 455"};

const QList<Country>& countries() {
    static const QList<Country> list = {
        {"AUSTRALIA",
         kMenEn,
         kWomenEn,
         kSurnamesEn,
         {"George Street", "Collins Street", "Queen Street", "King William Street", "Hay Street",
          "Elizabeth Street", "Macquarie Street", "Brunswick Street", "Beach Road", "Station Street",
          "Pacific Highway", "Church Street", "Victoria Parade", "Bridge Road", "Oxford Street"},
         HouseNumber::BeforeStreet,
         {{"Surry Hills", "Sydney", "NSW", "2010", "(02) 5550 ####", "2010"},
          {"Parramatta", "Sydney", "NSW", "2150", "(02) 5550 ####", "2124"},
          {"Newtown", "Sydney", "NSW", "2042", "(02) 5550 ####", "2042"},
          {"Fitzroy", "Melbourne", "VIC", "3065", "(03) 5550 ####", "3065"},
          {"Richmond", "Melbourne", "VIC", "3121", "(03) 5550 ####", "3121"},
          {"St Kilda", "Melbourne", "VIC", "3182", "(03) 5550 ####", "3182"},
          {"Fortitude Valley", "Brisbane", "QLD", "4006", "(07) 5550 ####", "4006"},
          {"Toowong", "Brisbane", "QLD", "4066", "(07) 5550 ####", "4066"},
          {"Fremantle", "Perth", "WA", "6160", "(08) 5550 ####", "6959"},
          {"Subiaco", "Perth", "WA", "6008", "(08) 5550 ####", "6904"},
          {"Glenelg", "Adelaide", "SA", "5045", "(08) 5550 ####", "5045"},
          {"Norwood", "Adelaide", "SA", "5067", "(08) 5550 ####", "5067"},
          {"Sandy Bay", "Hobart", "TAS", "7005", "(03) 5550 ####", "7006"},
          {"Braddon", "Canberra", "ACT", "2612", "(02) 5550 ####", "2612"},
          {"Parap", "Darwin", "NT", "0820", "(08) 5550 ####", "0804"},
          {"Newcastle West", "Newcastle", "NSW", "2302", "(02) 5550 ####", "2302"}},
         kMobilesAu,
         {"Harbour", "Southern", "Bluegum", "Ironbark", "Wattle", "Redfern", "Tasman", "Coastal", "Kestrel",
          "Summit"},
         kTradesEn,
         {"Pty Ltd", "Pty Ltd", "Pty Ltd", "Ltd"},
         boxAustralia,
         "com.au",
         40},
        {"NEW ZEALAND",
         kMenEn,
         kWomenEn,
         kSurnamesEn,
         {"Queen Street", "Lambton Quay", "Colombo Street", "Ponsonby Road", "Cuba Street", "Victoria Street",
          "Great North Road", "Dominion Road"},
         HouseNumber::BeforeStreet,
         {{"Ponsonby", "Auckland", "", "1011", "(09) 555 ####", "1140"},
          {"Mount Eden", "Auckland", "", "1024", "(09) 555 ####", "1140"},
          {"Te Aro", "Wellington", "", "6011", "(04) 555 ####", "6140"},
          {"Thorndon", "Wellington", "", "6011", "(04) 555 ####", "6140"},
          {"Riccarton", "Christchurch", "", "8011", "(03) 555 ####", "8140"},
          {"Hamilton East", "Hamilton", "", "3216", "(07) 555 ####", "3240"},
          {"", "Dunedin", "", "9016", "(03) 555 ####", "9054"}},
         {"021 555 ####", "027 555 ####"},
         {"Kauri", "Harbourside", "Kowhai", "Pohutukawa", "Southern Alps", "Coastal", "Summit", "Tasman"},
         kTradesEn,
         {"Ltd", "Ltd", "Limited"},
         boxNewZealand,
         "co.nz",
         8},
        {"UNITED KINGDOM",
         kMenEn,
         kWomenEn,
         kSurnamesEn,
         {"High Street", "Station Road", "Church Lane", "Victoria Road", "Mill Lane", "The Green",
          "Park Avenue", "Kings Road", "Queensway", "Market Place"},
         HouseNumber::BeforeStreet,
         {{"Islington", "London", "", "N1 2XH", "020 7946 0###", "N1P 1AA"},
          {"", "London", "", "EC2V 7HH", "020 7946 0###", "EC1P 1HQ"},
          {"Didsbury", "Manchester", "", "M20 2RN", "0161 496 0###", "M60 3AB"},
          {"Edgbaston", "Birmingham", "", "B15 2TT", "0121 496 0###", "B4 6AA"},
          {"Headingley", "Leeds", "", "LS6 3HN", "0113 496 0###", "LS1 5AA"},
          {"Clifton", "Bristol", "", "BS8 4AA", "0117 496 0###", "BS99 7AA"},
          {"", "Edinburgh", "", "EH1 1YZ", "0131 496 0###", "EH99 1AA"},
          {"", "Glasgow", "", "G1 2FF", "0141 496 0###", "G2 9AA"},
          {"", "Cardiff", "", "CF10 1EP", "029 2018 0###", "CF10 5AA"},
          {"Ecclesall", "Sheffield", "", "S11 8YZ", "0114 496 0###", "S98 1AA"}},
         {"07700 900###"},
         {"Thames", "Pennine", "Northgate", "Riverside", "Kestrel", "Granite", "Meridian", "Lighthouse"},
         kTradesEn,
         {"Ltd", "Ltd", "Ltd", "plc", "LLP"},
         boxUnitedKingdom,
         "co.uk",
         12},
        {"USA",
         kMenUs,
         kWomenUs,
         kSurnamesUs,
         {"Main Street", "Oak Avenue", "Maple Drive", "Washington Boulevard", "Elm Street", "Lakeview Road",
          "Pine Street", "Sunset Boulevard", "Broadway", "Cedar Lane"},
         HouseNumber::BeforeStreet,
         {{"", "Springfield", "IL", "62701", "(217) 555-01##", "62705"},
          {"", "Portland", "OR", "97205", "(503) 555-01##", "97208"},
          {"", "Austin", "TX", "78701", "(512) 555-01##", "78767"},
          {"", "Denver", "CO", "80202", "(303) 555-01##", "80201"},
          {"", "Boston", "MA", "02108", "(617) 555-01##", "02205"},
          {"", "Seattle", "WA", "98101", "(206) 555-01##", "98111"},
          {"", "San Diego", "CA", "92101", "(619) 555-01##", "92112"},
          {"", "Madison", "WI", "53703", "(608) 555-01##", "53701"}},
         {}, // mobiles take the numbers of their town
         {"Lakeside", "Summit", "Meridian", "Pioneer", "Cedar", "Granite", "Liberty", "Redwood"},
         kTradesEn,
         {"Inc.", "Inc.", "LLC", "Corp."},
         boxUsa,
         "com",
         10},
        {"CANADA",
         kMenEn,
         kWomenEn,
         kSurnamesEn,
         {"Yonge Street", "King Street West", "Granville Street", "Main Street", "Queen Street East",
          "Spring Garden Road", "Elgin Street", "Wellington Street"},
         HouseNumber::BeforeStreet,
         {{"", "Toronto", "ON", "M5H 2N2", "(416) 555-01##", "M5W 1A2"},
          {"", "Vancouver", "BC", "V6B 1A1", "(604) 555-01##", "V6B 3X7"},
          {"", "Montréal", "QC", "H2Y 1C6", "(514) 555-01##", "H3C 3J7"},
          {"", "Calgary", "AB", "T2P 1J9", "(403) 555-01##", "T2P 2M5"},
          {"", "Halifax", "NS", "B3J 1S9", "(902) 555-01##", "B3J 2T3"}},
         {},
         {"Maple", "Northern", "Laurentian", "Pacific", "Aurora", "Harbourfront", "Granite", "Summit"},
         kTradesEn,
         {"Inc.", "Inc.", "Ltd.", "Corp."},
         boxCanada,
         "ca",
         5},
        {"GERMANY",
         kMenDe,
         kWomenDe,
         kSurnamesDe,
         {"Hauptstraße", "Bahnhofstraße", "Gartenweg", "Schillerstraße", "Lindenallee", "Goethestraße",
          "Marktplatz", "Bergstraße"},
         HouseNumber::AfterStreet,
         {{"", "Berlin", "", "10115", "030 23125###", "10917"},
          {"", "München", "", "80331", "089 99998###", "80015"},
          {"", "Hamburg", "", "20095", "040 66969###", "20010"},
          {"", "Köln", "", "50667", "0221 4710###", "50410"},
          {"", "Frankfurt am Main", "", "60311", "069 90009###", "60041"}},
         {"0152 28817386", "0172 9980752"},
         {"Rheinblick", "Nordlicht", "Alpenland", "Elbufer", "Hanse", "Spreetal", "Isartal", "Schwarzwald"},
         {"Logistik", "Beratung", "Bau", "Immobilien", "Elektrotechnik", "Software", "Gartenbau", "Druck",
          "Zahntechnik", "Architekten"},
         {"GmbH", "GmbH", "GmbH", "AG", "GmbH & Co. KG", "e. K."},
         boxGermany,
         "de",
         8},
        {"FRANCE",
         kMenFr,
         kWomenFr,
         kSurnamesFr,
         {"rue de la Paix", "avenue Victor Hugo", "boulevard Saint-Michel", "rue du Moulin",
          "place de l'Église", "rue des Écoles", "chemin des Vignes"},
         HouseNumber::BeforeStreet,
         {{"", "Paris", "", "75002", "01 99 00 ## ##", "75381"},
          {"", "Lyon", "", "69002", "04 65 71 ## ##", "69289"},
          {"", "Marseille", "", "13001", "04 65 71 ## ##", "13291"},
          {"", "Toulouse", "", "31000", "05 36 49 ## ##", "31068"},
          {"", "Nantes", "", "44000", "02 61 91 ## ##", "44041"},
          {"", "Strasbourg", "", "67000", "03 53 01 ## ##", "67081"},
          {"", "Bordeaux", "", "33000", "05 36 49 ## ##", "33077"}},
         {"06 39 98 ## ##"},
         {"Transports", "Conseil", "Bâtiment", "Imprimerie", "Informatique", "Cabinet", "Menuiserie",
          "Traiteur"},
         {"du Rhône", "de la Loire", "Atlantique", "de Provence", "du Midi", "des Alpes", "du Littoral"},
         {"SARL", "SARL", "SAS", "SA"},
         boxFrance,
         "fr",
         6},
        {"NETHERLANDS",
         kMenNl,
         kWomenNl,
         kSurnamesNl,
         {"Kerkstraat", "Dorpsstraat", "Stationsweg", "Molenweg", "Prinsengracht", "Herengracht", "Markt"},
         HouseNumber::AfterStreet,
         {{"", "Amsterdam", "", "1016 AB", "020 555 ####", "1000 BE"},
          {"", "Rotterdam", "", "3011 AD", "010 555 ####", "3000 DR"},
          {"", "Utrecht", "", "3511 LN", "030 555 ####", "3500 GA"},
          {"", "Den Haag", "", "2511 CV", "070 555 ####", "2500 EA"},
          {"", "Eindhoven", "", "5611 AB", "040 555 ####", "5600 AM"}},
         {"06 5555 ####"},
         {"Noordzee", "Polder", "Oranje", "Delta", "Grachten", "Tulp", "Molen"},
         {"Logistiek", "Advies", "Bouw", "Installatietechniek", "Software", "Vastgoed", "Drukkerij"},
         {"B.V.", "B.V.", "B.V.", "N.V."},
         boxNetherlands,
         "nl",
         4},
        {"IRELAND",
         kMenIe,
         kWomenIe,
         kSurnamesIe,
         {"Main Street", "Church Road", "Strand Road", "Patrick Street", "Eyre Square", "Grafton Street",
          "Sandford Road", "Leinster Road"},
         HouseNumber::BeforeStreet,
         {{"Ranelagh", "Dublin 6", "", "D06 F2C8", "020 91# ####", "D06 V2K9"},
          {"Rathmines", "Dublin 6", "", "D06 K8X4", "020 91# ####", "D06 V2K9"},
          {"Ballintemple", "Cork", "", "T12 X2C3", "020 91# ####", "T12 R9K4"},
          {"Salthill", "Galway", "", "H91 E4T2", "020 91# ####", "H91 P8W6"}},
         {"083 555 ####"},
         {"Liffey", "Shannon", "Atlantic", "Emerald", "Claddagh", "Burren", "Harbour"},
         kTradesEn,
         {"Ltd", "Ltd", "Limited", "DAC"},
         boxIreland,
         "ie",
         4},
        {"SOUTH AFRICA",
         kMenZa,
         kWomenZa,
         kSurnamesZa,
         {"Main Road", "Beach Road", "Jan Smuts Avenue", "Oxford Road", "Church Street", "Long Street",
          "Florida Road", "Burnett Street"},
         HouseNumber::BeforeStreet,
         {{"Sea Point", "Cape Town", "", "8005", "021 555 ####", "8000"},
          {"Rosebank", "Johannesburg", "", "2196", "011 555 ####", "2000"},
          {"Umhlanga", "Durban", "", "4319", "031 555 ####", "4000"},
          {"Hatfield", "Pretoria", "", "0083", "012 555 ####", "0001"}},
         {"082 555 ####", "072 555 ####"},
         {"Table Bay", "Highveld", "Protea", "Karoo", "Springbok", "Baobab", "Umhlanga"},
         kTradesEn,
         {"(Pty) Ltd", "(Pty) Ltd", "(Pty) Ltd", "Ltd"},
         boxSouthAfrica,
         "co.za",
         3},
    };
    return list;
}

const char* const kNotes[] = {
    "Met at the trade show; interested in the spring catalogue.",
    "Prefers contact by e-mail. Do not call before 10 am.",
    "Long-standing customer since 2011.\r\nAccount reviewed every March.",
    "Referred by a colleague. Send the price list.",
    "Moved office last year; new address confirmed by phone.",
    "Status=Prospect\r\nSource=Web",
    "Birthday card in June.",
    "Quote sent for 40 units; follow up in two weeks.\r\nDecision expected next quarter.",
    "Speaks French and English.",
    "Invoice queries go to the accounts team.",
};

QString slug(const QString& s) {
    QString out;
    for (const QChar c : s.toLower()) {
        if (c.isLetterOrNumber() && c.unicode() < 0x80) {
            out += c;
        }
    }
    return out;
}

QString asciiFold(const QString& s) {
    QString d = s.normalized(QString::NormalizationForm_D);
    QString out;
    for (const QChar c : d) {
        if (c.unicode() < 0x80) {
            out += c;
        } else if (c == QChar(0x00DF)) {
            out += QStringLiteral("ss");
        }
    }
    return out;
}

// A number written in a format: every "#" becomes a digit.
QString numberIn(Lcg& r, const char* format) {
    QString s = u(format);
    for (QChar& c : s) {
        if (c == u'#') {
            c = QChar(u'0' + r.below(10));
        }
    }
    return s;
}

// A person: a first name of either sex and the salutation that fits it (now and then none).
struct Person {
    QString First;
    bool Female;
    QString Salute;
};
Person person(Lcg& r, const Country& c, bool female) {
    Person p{u(female ? r.pick(c.Women) : r.pick(c.Men)), female, QString()};
    static const QList<const char*> men = {"Mr", "Mr", "Mr", "Mr", "Dr", ""};
    static const QList<const char*> women = {"Ms", "Ms", "Mrs", "Mrs", "Miss", "Dr", ""};
    p.Salute = u(female ? r.pick(women) : r.pick(men));
    return p;
}

QVariant orNull(const QString& s) {
    return s.isEmpty() ? QVariant() : QVariant(s);
}

void fillSampleContacts(sqlite3* db) {
    Inserter ins(
        db,
        "INSERT INTO CONTACT (Ident, FIRSTNAME, SURNAME, SALUTE, FIRSTNAME1, SURNAME1, SALUTE1, COMPANY, "
        "PHONE, ALTERNATE_PHONE, FAX, MOBILE, EMAIL, INTERNET, ADDRESS, SUBURB, CITY, STATE, POSTCODE, "
        "COUNTRY, POSTAL_ADDRESS, MANUAL_POSTAL_ADDRESS, NOTES, USER_TAG, Internal_Tag) VALUES "
        "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, "
        "?22, ?23, ?24, ?25)");
    Lcg r(20061215u);
    int totalWeight = 0;
    for (const Country& c : countries()) {
        totalWeight += c.Weight;
    }
    const int count = 320;
    for (int i = 1; i <= count; ++i) {
        int w = r.below(totalWeight);
        const Country* c = &countries().first();
        for (const Country& k : countries()) {
            if (w < k.Weight) {
                c = &k;
                break;
            }
            w -= k.Weight;
        }
        const Person first = person(r, *c, r.below(2) == 0);
        const QString last = u(r.pick(c->Surnames));
        const Place& place = r.pick(c->Places);
        const bool companyOnly = r.below(12) == 0;
        const bool hasCompany = companyOnly || r.below(3) != 0;
        QString company;
        QString companyName;
        if (hasCompany) {
            companyName = u(r.pick(c->CompanyFirst)) + u' ' + u(r.pick(c->CompanySecond));
            company = companyName + u' ' + u(r.pick(c->CompanyForms));
        }
        const QString domain = hasCompany
                                   ? slug(asciiFold(companyName)) + QStringLiteral(".example.") + u(c->Tld)
                                   : QStringLiteral("mail.example.") + u(c->Tld);
        const bool couple = !companyOnly && r.below(6) == 0;
        const Person partner = person(r, *c, !first.Female);
        const int houseNumber = c->Name == QLatin1String("USA") ? 100 + r.below(4900) : 1 + r.below(240);
        const QString streetName = u(r.pick(c->Streets));
        const QString street = c->Number == HouseNumber::AfterStreet
                                   ? streetName + u' ' + QString::number(houseNumber)
                                   : QString::number(houseNumber) + u' ' + streetName;
        const QString email = companyOnly ? QStringLiteral("info@") + domain
                                          : asciiFold(first.First).toLower() + QLatin1Char('.') +
                                                slug(asciiFold(last)) + QLatin1Char('@') + domain;
        const bool hasMobile = !companyOnly && r.below(5) != 0;
        // North American mobiles are numbers of their town like any other.
        const QString mobile = numberIn(r, c->Mobiles.isEmpty() ? place.Phone : r.pick(c->Mobiles));
        const QString phone = numberIn(r, place.Phone);
        const bool home =
            c == &countries().first() && r.below(4) == 0; // home contacts often carry no country
        const QString country = home ? QString() : u(c->Name);
        const bool manual = r.below(25) == 0;
        // Post-box addresses typed by hand; the others are computed by the address formats below.
        QVariant postal;
        if (manual) {
            // Mail from the home market to another country names it on the last line.
            QString box = c->Box(place, 100 + r.below(9900));
            if (c != &countries().first()) {
                box += CRLF + u(c->Name);
            }
            postal = box;
        }
        QVariant notes;
        if (r.below(3) == 0) {
            notes = u(kNotes[r.below(int(std::size(kNotes)))]);
        }
        const QString alternate = r.below(4) == 0 ? numberIn(r, place.Phone) : QString();
        const QString fax = hasCompany && r.below(3) == 0 ? numberIn(r, place.Phone) : QString();
        ins.row({i,
                 companyOnly ? QVariant() : QVariant(first.First),
                 companyOnly ? QVariant() : QVariant(last),
                 companyOnly ? QVariant() : orNull(first.Salute),
                 couple ? QVariant(partner.First) : QVariant(),
                 couple ? QVariant(last) : QVariant(),
                 couple ? orNull(partner.Salute) : QVariant(),
                 orNull(company),
                 phone,
                 orNull(alternate),
                 orNull(fax),
                 hasMobile ? QVariant(mobile) : QVariant(),
                 r.below(10) == 0 ? QVariant() : QVariant(email),
                 hasCompany ? QVariant(QStringLiteral("www.") + domain) : QVariant(),
                 street,
                 orNull(u(place.Suburb)),
                 u(place.City),
                 orNull(u(place.State)),
                 u(place.Postcode),
                 orNull(country),
                 postal,
                 manual,
                 notes,
                 r.below(8) == 0,
                 QVariant()});
    }
    for (const QString& statement : postalAddressStatements()) {
        char* err = nullptr;
        const QByteArray sql = statement.toUtf8();
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            const QString message = QString::fromUtf8(err ? err : "unknown error");
            sqlite3_free(err);
            throw EnxDatabaseError(
                QStringLiteral("The sample postal addresses could not be written: %1").arg(message),
                nxErrorCodes::General);
        }
    }
}

} // namespace

void ShippedContents::FillCommon(sqlite3* db) {
    {
        Inserter ins(db, "INSERT INTO AddressFormats (ID, Country, AddressFormat) VALUES (?1, ?2, ?3)");
        int id = 1;
        for (const AddressFormatRow& f : addressFormats()) {
            ins.row({id++, QString::fromUtf8(f.Country), f.Format});
        }
    }
    {
        Inserter ins(db, "INSERT INTO SMSProfiles (ID, ProfileName, ToRecipient, SubjectLine, MaxCharacters, "
                         "MessageCost, SendAsMultipleMessages) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        ins.row({1, QStringLiteral("Standard SMS"), QStringLiteral("%s@sms.example.net"), QString(), 160,
                 0.12, false});
        ins.row({2, QStringLiteral("Long messages"), QStringLiteral("%s@sms.example.net"),
                 QStringLiteral("Message"), 160, 0.12, true});
        ins.row({3, QStringLiteral("Unicode SMS"), QStringLiteral("%s@unicode.sms.example.net"), QString(),
                 70, 0.15, true});
        ins.row({4, QStringLiteral("Office gateway"), QStringLiteral("sms+%s@gateway.example.org"),
                 QStringLiteral("Rosterly"), 459, 0.30, false});
    }
    {
        Inserter ins(
            db,
            "INSERT INTO LabelSheetDefinitions (ID, Description, Memo, PageWidth, PageHeight, LeftMargin, "
            "RightMargin, TopMargin, BottomMargin, LabelWidth, LabelHeight, LabelsAcross, LabelsDown, "
            "CornerRadius) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
        int id = 1;
        for (const Sheet& s : kSheets) {
            // The right and bottom margins follow from the pitch: the sheet model derives the
            // pitch back from them.
            const double right = round4(s.PageW - s.Left - (s.Across - 1) * s.ColPitch - s.LabelW);
            const double bottom = round4(s.PageH - s.Top - (s.Down - 1) * s.RowPitch - s.LabelH);
            ins.row({id++, QString::fromUtf8(s.Description), QString::fromUtf8(s.Memo), s.PageW, s.PageH,
                     s.Left, right, s.Top, bottom, s.LabelW, s.LabelH, s.Across, s.Down, s.Radius});
        }
    }
    {
        Inserter ins(db, "INSERT INTO MaintenanceSQL (ID, Title, Description, SQL, UserMaintenance) VALUES "
                         "(?1, ?2, ?3, ?4, ?5)");
        ins.row({1, QStringLiteral("Clear all user tags"),
                 QStringLiteral("Sets the user tag of every contact to false."),
                 QStringLiteral("UPDATE Contact SET User_Tag = False;") + CRLF, true});
        ins.row({2, QStringLiteral("Tag contacts without e-mail"),
                 QStringLiteral("Tags every contact that has no e-mail address,") + CRLF +
                     QStringLiteral("so that a mailing by post can reach them."),
                 QStringLiteral("START TRANSACTION;") + CRLF +
                     QStringLiteral("UPDATE Contact SET User_Tag = False;") + CRLF +
                     QStringLiteral(
                         "UPDATE Contact SET User_Tag = True WHERE Email IS NULL OR TRIM(Email) = '';") +
                     CRLF + QStringLiteral("COMMIT;") + CRLF,
                 true});
        ins.row({3, QStringLiteral("Number new contacts"),
                 QStringLiteral("Gives every contact without a contact number the next free number."),
                 QStringLiteral(
                     "UPDATE Contact SET Ident = SeqNo + (SELECT COALESCE(MAX(Ident), 0) FROM Contact)") +
                     CRLF + QStringLiteral("WHERE Ident IS NULL;") + CRLF,
                 true});
        ins.row({4, QStringLiteral("Recompute postal addresses"),
                 QStringLiteral("Writes the postal address of every contact from the address format") + CRLF +
                     QStringLiteral("of its country. Addresses typed by hand are kept."),
                 postalAddressScript(), true});
        ins.row({5, QStringLiteral("Capitalise names"),
                 QStringLiteral("Names typed all in capitals or all in small letters get a capital") + CRLF +
                     QStringLiteral("first letter and small letters after it."),
                 capitaliseScript(), true});
        ins.row({9, QStringLiteral("Clean up contacts"),
                 QStringLiteral("Removes blanks around every field, stores empty fields as empty,") + CRLF +
                     QStringLiteral("writes e-mail addresses in small letters and sets missing flags."),
                 cleanUpScript(), true});
    }
    {
        Inserter ins(db, "INSERT INTO FunctionsHelp (Name, HelperString) VALUES (?1, ?2)");
        for (const FunctionHelp& f : AcceptedFunctions()) {
            ins.row({f.Name, f.HelperString});
        }
    }
    {
        Inserter hint(db, "INSERT INTO HelpHint (ID, ShortHint, LongHint) VALUES (?1, ?2, ?3)");
        Inserter context(db, "INSERT INTO HelpContext (ID, Comment, HintID, HelpID) VALUES (?1, ?2, ?3, ?4)");
        struct Entry {
            int Context;
            const char* Comment;
            const char* Short;
            const char* Long;
            int Doc;
        };
        static const Entry entries[] = {
            {100, "Main window", "Contacts", "The contacts of the current filter", 18},
            {101, "Main window: quick search", "Quick search", "Type a name or company and press Enter", 18},
            {102, "Main window: filter category", "Filter category", "Select a filter category from the list",
             18},
            {103, "Main window: filter", "Filter", "Select a saved filter to show its contacts", 18},
            {104, "Main window: Filter Clear", "Filter Clear", "Show every contact again", 18},
            {105, "Main window: grid", "Grid", "Click a contact to show it in the editor", 18},
            {106, "Main window: Mail All", "Mail All", "Write an e-mail to every contact of the filter", 18},
            {107, "Main window: SMS All", "SMS All", "Send an SMS to every contact of the filter", 76},
            {108, "Main window: labels", "Labels", "Print labels for the contacts of the filter", 69},
            {109, "Main window: maintenance", "Maintenance", "Run stored maintenance scripts", 51},
            {110, "Main window: import", "Import", "Import contacts from a CSV file", 63},
            {111, "Main window: user tag", "User tag", "Tag the contact for a later task", 13},
            {112, "Main window: postal address", "Postal address",
             "The address for letters, made by the address format of the country", 49},
            {113, "Main window: postal address text", "Postal address text",
             "The postal address printed on labels; editable when POSTAL ADDRESS is ticked", 49},
            {114, "Main window: notes", "Notes",
             "Free notes about the contact; right-click to insert a notes template", 52},
            {115, "Main window: salutation", "Salutation", "Mr, Mrs, Ms, Miss or Dr for the first person",
             18},
            {116, "Main window: first name", "First name",
             "The first person's given name; typed names are capitalised", 18},
            {117, "Main window: surname", "Surname",
             "The first person's family name; typed names are capitalised", 18},
            {118, "Main window: company", "Company", "The company or organisation the contact belongs to",
             18},
            {119, "Main window: phone", "Phone", "The main phone number, with its area code", 18},
            {120, "Main window: alternate phone", "Alternate phone",
             "A second phone number, for example after hours", 18},
            {121, "Main window: fax", "Fax", "The fax number", 18},
            {122, "Main window: mobile", "Mobile", "The mobile number that SMS messages are sent to", 76},
            {123, "Main window: e-mail", "E-mail", "The e-mail address; typed in small letters", 18},
            {124, "Main window: web address", "Web address",
             "The contact's web site; Go opens it in the browser", 18},
            {125, "Main window: street address", "Address", "Street and number", 49},
            {126, "Main window: suburb", "Suburb", "The suburb or district of the address", 49},
            {127, "Main window: city", "City", "The city or town of the address", 49},
            {128, "Main window: state", "State", "The state, county or province of the address", 49},
            {129, "Main window: postcode", "Postcode", "The postcode of the address", 49},
            {130, "Main window: country", "Country",
             "The country; it chooses the address format of the postal address", 49},
            {131, "Main window: second salutation", "Second salutation",
             "Mr, Mrs, Ms, Miss or Dr for the second person", 18},
            {132, "Main window: second first name", "Second first name", "The second person's given name",
             18},
            {133, "Main window: second surname", "Second surname", "The second person's family name", 18},
            {134, "Main window: send SMS", "Send SMS", "Send a text message to this contact's mobile", 76},
            {135, "Main window: open web address", "Open web address",
             "Open the contact's web site in the browser", 18},
            {136, "Main window: mail current", "Mail contact",
             "Write an e-mail to this contact in your mail program", 18},
            {137, "Main window: tag all", "Tag all", "Tag every contact of the current filter", 18},
            {138, "Main window: un-tag all", "Un-tag all",
             "Remove the tag from every contact of the current filter", 18},
            {139, "Main window: close", "Close", "Close Rosterly; a contact being edited is saved first", 18},
            {140, "Main window: first contact", "First", "Go to the first contact of the grid (Ctrl+F)", 18},
            {141, "Main window: prior contact", "Prior", "Go to the previous contact of the grid (Ctrl+P)",
             18},
            {142, "Main window: next contact", "Next", "Go to the next contact of the grid (Ctrl+N)", 18},
            {143, "Main window: last contact", "Last", "Go to the last contact of the grid (Ctrl+L)", 18},
            {144, "Main window: insert", "Insert", "Add a new contact (Ctrl+Insert)", 18},
            {145, "Main window: duplicate", "Duplicate", "Add a copy of the current contact (Ctrl+D)", 18},
            {146, "Main window: delete", "Delete",
             "Delete the current contact after a question (Ctrl+Delete)", 18},
            {147, "Main window: edit", "Edit", "Start editing the current contact", 18},
            {148, "Main window: cancel", "Cancel",
             "Undo the changes made to the contact since it was last saved", 18},
            {149, "Main window: post", "Save", "Save the changes made to the contact", 18},
            {150, "Main window: refresh", "Refresh",
             "Read the contacts again and run the current filter once more", 18},
            {151, "Main window: clear quick search", "Clear search",
             "Clear the quick search and show the whole filter again", 18},
            {152, "Main window: help", "Help", "Open the help document of the main window", 18},
            {153, "Main window: filter editor", "Filter editor", "Create and change the saved filters", 18},
            {154, "Main window: field expressions", "Field expressions",
             "Name SQL expressions to use in filters and labels", 70},
            {155, "Main window: address formats", "Address formats",
             "Set how postal addresses are written for each country", 49},
            {156, "Main window: template editor", "Template editor", "Edit the notes templates", 52},
            {157, "Main window: import business rules", "Import business rules",
             "Read filters, expressions, formats and templates from a .cvBus file", 13},
            {158, "Main window: export business rules", "Export business rules",
             "Write filters, expressions, formats and templates to a .cvBus file", 13},
            {159, "Main window: export", "Export", "Write the contacts of the grid to a CSV file", 13},
            {160, "Main window: preferences", "Preferences", "Your settings, SMS profiles and the logs", 13},
            {161, "Main window: advanced login", "Advanced login",
             "Switch advanced mode on or off with the administration password", 13},
            {162, "Main window: private database", "Private database",
             "Switch to your own private contact database and back", 13},
            {163, "Main window: sample database", "Sample database",
             "Switch to the sample database to try things out safely", 13},
            {164, "Main window: about", "About", "The program's version", 13},
            {165, "Main window: SMS log", "SMS log", "Show the log of the SMS messages being sent", 76},
            {166, "Main window: exit", "Exit", "Close Rosterly; a contact being edited is saved first", 18},
            {167, "Main window: label setup", "Label setup",
             "Design labels and the sheets they are printed on", 69},
            {168, "Main window: File menu", "File", "Close the program", 18},
            {169, "Main window: Edit menu", "Edit", "Add, copy, delete and move between contacts", 18},
            {170, "Main window: Tools menu", "Tools",
             "Preferences, import, export, maintenance and databases", 18},
            {171, "Main window: Setup menu", "Setup",
             "Filters, expressions, address formats, templates and business rules", 18},
            {172, "Main window: Help menu", "Help",
             "The sample database, the program's version and the SMS log", 18},
            {300, "Address formats editor", "Address formats", "The postal address format of each country",
             49},
            {301, "Address formats: close", "Close",
             "Close the editor; an address format being edited is stored first", 49},
            {302, "Address formats: first", "First", "Go to the first address format", 49},
            {303, "Address formats: prior", "Prior", "Go to the address format before this one", 49},
            {304, "Address formats: next", "Next", "Go to the address format after this one", 49},
            {305, "Address formats: last", "Last", "Go to the last address format", 49},
            {306, "Address formats: insert", "Insert", "Add the address format of another country", 49},
            {307, "Address formats: duplicate", "Duplicate",
             "Start a new address format as a copy of this one", 49},
            {308, "Address formats: delete", "Delete", "Delete this address format", 49},
            {309, "Address formats: cancel", "Cancel", "Undo the changes made to this address format", 49},
            {310, "Address formats: post", "Post",
             "Store this address format; its SQL is tried on the contacts first", 49},
            {311, "Address formats: help", "Help", "How address formats build the postal address", 49},
            {312, "Address formats: country", "Country",
             "The country the format is for; leave it empty for contacts without a country", 49},
            {313, "Address formats: format", "Address Format",
             "The SQL expression over the contact's fields that makes the postal address", 49},
            {400, "Filter editor", "Filter editor", "Edit the columns, conditions and order of a filter", 18},
            {401, "Filter editor: close", "Close", "Close the editor; a filter being edited is stored first",
             18},
            {402, "Filter editor: first", "First", "Go to the first saved filter", 18},
            {403, "Filter editor: prior", "Prior", "Go to the filter before this one", 18},
            {404, "Filter editor: next", "Next", "Go to the filter after this one", 18},
            {405, "Filter editor: last", "Last", "Go to the last saved filter", 18},
            {406, "Filter editor: insert", "Insert", "Start a new saved filter", 18},
            {407, "Filter editor: duplicate", "Duplicate", "Start a new filter as a copy of this one", 18},
            {408, "Filter editor: delete", "Delete", "Delete this saved filter", 18},
            {409, "Filter editor: cancel", "Cancel", "Undo the changes made to this filter", 18},
            {410, "Filter editor: post", "Post", "Store this filter; its SQL is tried on the contacts first",
             18},
            {411, "Filter editor: help", "Help", "How saved filters choose and sort the contacts", 18},
            {412, "Filter editor: description", "Description", "The name the filter box lists the filter by",
             18},
            {413, "Filter editor: category", "Category",
             "The group the filter is listed in; type a new name to add a group", 18},
            {414, "Filter editor: order direction", "Order direction",
             "Sort the contacts from A to Z or from Z to A", 18},
            {415, "Filter editor: columns", "Columns",
             "The fields the grid shows, separated by commas; * for all. Right-click to insert a field", 18},
            {416, "Filter editor: conditions", "Conditions",
             "Which contacts the filter shows, as an SQL condition; empty for all. Right-click to insert a "
             "field or expression",
             18},
            {417, "Filter editor: order", "Order",
             "The fields the contacts are sorted by, separated by commas", 18},
            {500, "Label designer", "Label designer", "Design the text of a label", 69},
            {501, "Label designer: description", "Label Description or Title",
             "The title the Print menu lists the design under", 69},
            {502, "Label designer: quantity", "Quantity",
             "How many copies of each label are printed; the sheet's label count is shown beside it", 69},
            {503, "Label designer: type", "Type",
             "Labels for the filtered contacts, for the current contact, or the text alone", 69},
            {504, "Label designer: direction", "Direction",
             "Fill the sheet across each row first, or down each column first", 69},
            {505, "Label designer: orientation", "Orientation",
             "Print the sheet upright or turned; the label page turns with it", 69},
            {506, "Label designer: crop marks", "Crop Marks", "Print cutting marks at the labels' corners",
             69},
            {507, "Label designer: prompt for blanks", "Prompt For Blanks",
             "Prompt for empty label count before printing, to use a sheet already started", 69},
            {508, "Label designer: sheet", "Sheet",
             "The label sheet the design prints on; right-click to edit the sheets", 69},
            {509, "Label designer: category", "Category",
             "The Print menu group the design is listed in; right-click to edit the categories", 69},
            {510, "Label designer: editor", "Label text",
             "One page is one label; right-click to insert fields, expressions and page breaks", 69},
            {520, "Label designer: close", "Close", "Close the designer; a design being edited is saved first",
             69},
            {521, "Label designer: first", "First record", "Go to the first label design", 69},
            {522, "Label designer: prior", "Prior record", "Go to the previous label design", 69},
            {523, "Label designer: next", "Next record", "Go to the next label design", 69},
            {524, "Label designer: last", "Last record", "Go to the last label design", 69},
            {525, "Label designer: insert", "Insert record",
             "Start a new label design on the default sheet", 69},
            {526, "Label designer: duplicate", "Duplicate record",
             "Add a copy of the current label design, text included", 69},
            {527, "Label designer: delete", "Delete record", "Delete the current label design after a question",
             69},
            {528, "Label designer: cancel", "Cancel record",
             "Undo the changes made to the design since it was last saved", 69},
            {529, "Label designer: post", "Post record", "Save the design and its label text", 69},
            {530, "Label designer: help", "Help", "Open the help document of the label designer", 69},
            {531, "Label designer: zoom off", "Zoom Off", "Show the label at its natural size", 69},
            {532, "Label designer: zoom height", "Zoom Height", "Show the whole label in the window", 69},
            {533, "Label designer: zoom width", "Zoom Width", "Fit the label's width to the window", 69},
            {534, "Label designer: zoom all", "Zoom All",
             "Show as many pages of the label as fit side by side", 69},
            {535, "Label designer: fields", "Fields", "Insert a contact field at the caret", 69},
            {536, "Label designer: expressions", "Expressions", "Insert a field expression at the caret", 69},
            {537, "Label designer: page break", "Page Break",
             "Start a new page: the text after it prints on a label of its own", 69},
            {538, "Label designer: label margins", "Label Margins",
             "Set the space between the label's edges and its text, in centimetres", 69},
            {700, "Label layout editor", "Label layout", "Describe a sheet of labels", 72},
            {701, "Label layout: description", "Description",
             "The name of the sheet, as the label designer lists it", 72},
            {702, "Label layout: memo", "Memo", "Notes on the sheet: its maker, product code or paper", 72},
            {703, "Label layout: page width", "Page Width", "Width of the whole sheet in millimetres", 72},
            {704, "Label layout: page height", "Page Height", "Height of the whole sheet in millimetres", 72},
            {705, "Label layout: left margin", "Left Margin",
             "Distance from the sheet's left edge to the first column of labels, in millimetres", 72},
            {706, "Label layout: right margin", "Right Margin",
             "Distance from the last column of labels to the sheet's right edge, in millimetres", 72},
            {707, "Label layout: top margin", "Top Margin",
             "Distance from the sheet's top edge to the first row of labels, in millimetres", 72},
            {708, "Label layout: bottom margin", "Bottom Margin",
             "Distance from the last row of labels to the sheet's bottom edge, in millimetres", 72},
            {709, "Label layout: label width", "Label Width", "Width of one label in millimetres", 72},
            {710, "Label layout: label height", "Label Height", "Height of one label in millimetres", 72},
            {711, "Label layout: labels across", "Labels Across", "Number of labels in each row", 72},
            {712, "Label layout: labels down", "Labels Down", "Number of labels in each column", 72},
            {713, "Label layout: corner radius", "Corner Radius",
             "Radius of the labels' rounded corners in millimetres; 0 for square corners", 72},
            {714, "Label layout: drawing", "Sheet drawing",
             "The sheet with every label outlined; red shows what the field being edited measures", 72},
            {720, "Label layout: Close", "Close", "Store the current sheet and close the window", 72},
            {721, "Label layout: first", "First", "Go to the first sheet", 72},
            {722, "Label layout: prior", "Prior", "Go to the sheet before this one", 72},
            {723, "Label layout: next", "Next", "Go to the sheet after this one", 72},
            {724, "Label layout: last", "Last", "Go to the last sheet", 72},
            {725, "Label layout: insert", "Insert", "Describe a new sheet of labels", 72},
            {726, "Label layout: duplicate", "Duplicate", "Start a new sheet as a copy of this one", 72},
            {727, "Label layout: delete", "Delete", "Delete this sheet", 72},
            {728, "Label layout: cancel", "Cancel", "Undo the changes made to this sheet", 72},
            {729, "Label layout: post", "Post", "Store the changes made to this sheet", 72},
            {730, "Label layout: help", "Help", "How to describe a sheet of labels", 72},
            {800, "Maintenance window", "Maintenance", "Page through the stored scripts", 51},
            {801, "Maintenance: run", "Run", "Run the current maintenance script", 51},
            {802, "Maintenance: run file", "Run SQL File", "Run a script file from disk", 51},
            {803, "Maintenance: close", "Close", "Close the maintenance window", 51},
            {804, "Maintenance: first", "First", "Go to the first maintenance script", 51},
            {805, "Maintenance: prior", "Prior", "Go to the script before this one", 51},
            {806, "Maintenance: next", "Next", "Go to the script after this one", 51},
            {807, "Maintenance: last", "Last", "Go to the last maintenance script", 51},
            {808, "Maintenance: help", "Help", "What the maintenance scripts do and when to run them", 51},
            {809, "Maintenance: title", "Title", "The name of the current maintenance script", 51},
            {810, "Maintenance: description", "Description",
             "What the current script changes; read it before you run the script", 51},
            {900, "Template editor", "Templates", "Edit the notes templates", 52},
            {901, "Template editor: close", "Close",
             "Close the editor; a template being edited is stored first", 52},
            {902, "Template editor: first", "First", "Go to the first notes template", 52},
            {903, "Template editor: prior", "Prior", "Go to the template before this one", 52},
            {904, "Template editor: next", "Next", "Go to the template after this one", 52},
            {905, "Template editor: last", "Last", "Go to the last notes template", 52},
            {906, "Template editor: insert", "Insert", "Start a new notes template", 52},
            {907, "Template editor: duplicate", "Duplicate", "Start a new template as a copy of this one",
             52},
            {908, "Template editor: delete", "Delete", "Delete this notes template", 52},
            {909, "Template editor: cancel", "Cancel", "Undo the changes made to this template", 52},
            {910, "Template editor: post", "Post", "Store this notes template", 52},
            {911, "Template editor: refresh", "Refresh",
             "Read the templates again, with the changes other users stored", 52},
            {912, "Template editor: help", "Help", "How notes templates and their tokens work", 52},
            {913, "Template editor: display name", "Display Name",
             "This name will be displayed when you right-click in the Notes field.", 52},
            {914, "Template editor: prompt", "Prompt for Input",
             "Ask for a text to put in the notes each time the template is used", 52},
            {915, "Template editor: template", "Template",
             "The text put into the notes; right-click to insert a token such as the date", 52},
            {1000, "Preferences", "Preferences", "Settings of the program", 13},
            {1001, "Preferences: Preferences", "Preferences", "The groups of settings", 13},
            {1002, "Preferences: General", "General", "Filters, editing and capitalisation", 13},
            {1003, "Preferences: Help", "Help", "Hints", 13},
            {1004, "Preferences: E-mail", "E-mail", "E-mail and SMTP settings", 13},
            {1005, "Preferences: SMS", "SMS", "SMS profiles and the pause between messages", 76},
            {1006, "Preferences: Advanced", "Advanced", "Rights of advanced mode and the login password", 13},
            {1007, "Preferences: Server Info", "Server Info", "Connection, application and exception logs",
             13},
            {1008, "Preferences: Auto Capitalize", "Auto Capitalize",
             "Capitalise names while typing; lower-case e-mail and web addresses", 13},
            {1009, "Preferences: Filter category width", "Filter category width",
             "Longest text of the filter category box", 13},
            {1010, "Preferences: Filter width", "Filter width", "Longest text of the filter box", 13},
            {1011, "Preferences: Default Filter", "Default Filter",
             "The saved filter run when Rosterly starts", 13},
            {1012, "Preferences: Auto Edit", "Auto Edit", "Start editing a contact as soon as you type in it",
             13},
            {1013, "Preferences: Default Search On Active Field", "Default Search On Active Field",
             "Search on the active field by default", 13},
            {1014, "Preferences: Filter Fields", "Filter Fields",
             "The fields the quick filter searches, one field name a line", 13},
            {1015, "Preferences: Show Hints", "Show Hints", "Show hints when the mouse rests on a control",
             13},
            {1016, "Preferences: SMTP Settings", "SMTP Settings", "How mail is addressed and sent", 13},
            {1017, "Preferences: Mail All Recipient Method", "Mail All Recipient Method",
             "The recipient list Mail All puts the addresses in", 13},
            {1018, "Preferences: Name", "Name", "Your name as senders of SMS mail see it", 13},
            {1019, "Preferences: Email Address", "Email Address", "Your e-mail address", 13},
            {1020, "Preferences: Reply Address", "Reply Address", "The address replies go to", 13},
            {1021, "Preferences: SMTP Server", "SMTP Server", "The mail server that sends SMS mail", 13},
            {1022, "Preferences: SMTP Port", "SMTP Port", "The mail server's port (25, 587 or 465 as a rule)",
             13},
            {1023, "Preferences: Username", "Username",
             "Your login name at the mail server; empty when it needs none", 13},
            {1024, "Preferences: Password", "Password",
             "Your password at the mail server; stored encrypted for you alone", 13},
            {1025, "Preferences: Restrictions", "Restrictions", "Limits your mail server sets", 13},
            {1026, "Preferences: Maximum recipients", "Maximum recipients", "Most recipients in one message",
             13},
            {1027, "Preferences: Messages per minute", "Messages per minute",
             "Most messages sent in one minute", 13},
            {1028, "Preferences: Disconnect after each message", "Disconnect after each message",
             "Close the connection to the mail server after each message", 13},
            {1029, "Preferences: SMS profiles", "SMS profiles",
             "Move through, add, copy, delete and store SMS profiles", 76},
            {1030, "Preferences: SMS first", "First", "Go to the first profile", 76},
            {1031, "Preferences: SMS prior", "Prior", "Go to the profile before this one", 76},
            {1032, "Preferences: SMS next", "Next", "Go to the profile after this one", 76},
            {1033, "Preferences: SMS last", "Last", "Go to the last profile", 76},
            {1034, "Preferences: SMS insert", "Insert", "Add a new profile", 76},
            {1035, "Preferences: SMS duplicate", "Duplicate", "Start a new profile as a copy of this one",
             76},
            {1036, "Preferences: SMS delete", "Delete", "Delete this profile", 76},
            {1037, "Preferences: SMS cancel", "Cancel", "Undo the changes made to this profile", 76},
            {1038, "Preferences: SMS post", "Post", "Store the changes made to this profile", 76},
            {1039, "Preferences: SMS help", "Help", "Help on SMS profiles", 76},
            {1040, "Preferences: ID", "ID", "The profile's number", 76},
            {1041, "Preferences: Required fields", "Required fields", "Fields marked * must be filled in",
             76},
            {1042, "Preferences: Profile Name", "Profile Name",
             "The name the SMS window lists the profile by", 76},
            {1043, "Preferences: To Address", "To Address",
             "The gateway address; %s stands for the phone number", 76},
            {1044, "Preferences: Subject Line", "Subject Line", "The subject of the profile's messages", 76},
            {1045, "Preferences: Max # Msg Chars", "Max # Msg Chars",
             "Most characters in one message of the gateway", 76},
            {1046, "Preferences: Cost per Message", "Cost per Message", "What one message costs", 76},
            {1047, "Preferences: Send as multiple messages", "Send as multiple messages",
             "Split a longer text into several messages", 76},
            {1048, "Preferences: Send Delay", "Send Delay",
             "Pause after each message, in milliseconds (1000 = 1 second)", 76},
            {1049, "Preferences: Advanced Only", "Advanced Only",
             "Checked features can be used in advanced mode only", 13},
            {1050, "Preferences: Change Login Password", "Change Login Password",
             "Set the password of advanced mode", 13},
            {1051, "Preferences: Connections", "Connections", "The logs of this run", 13},
            {1052, "Preferences: Close", "Close", "Store the settings and close", 13},
            {1053, "Preferences: Email Log", "Email Log", "Mail the logs to support", 13},
            {1054, "Preferences: Status", "Status", "Hints for the control under the mouse", 13},
            {1100, "CSV import / label preview", "Import", "Load a file and map its columns", 63},
            {1102, "Label preview: Exit", "Exit...", "Close the preview and end the label run", 13},
            {1103, "Label preview: first page", "First page...", "Show the first sheet of labels", 13},
            {1104, "Label preview: previous page", "Previous page...", "Show the sheet before this one", 13},
            {1105, "Label preview: next page", "Next page...", "Show the sheet after this one", 13},
            {1106, "Label preview: last page", "Last page...", "Show the last sheet of labels", 13},
            {1107, "Label preview: full size", "View full size...", "Show the sheet at its true size", 13},
            {1108, "Label preview: fit page", "View fit page...", "Show the whole sheet in the window", 13},
            {1109, "Label preview: fit width", "View fit width...", "Fit the sheet to the window's width",
             13},
            {1110, "Label preview: fit height", "View fit height...", "Fit the sheet to the window's height",
             13},
            {1111, "Label preview: print", "Print document...",
             "Print all sheets, the sheet shown or a range of sheets", 13},
            {1112, "Label preview: printer setup", "Printer setup...",
             "Choose the printer and its paper; the red frame shows where it can print", 13},
            {1113, "Label preview: PDF", "Save as PDF...", "Save every sheet as a page of a PDF file", 13},
            {1124, "CSV import: tool bar", "Import tools",
             "Load a data file, load or save an import definition, import", 63},
            {1125, "CSV import: field list", "Contact fields",
             "Pick the contact field whose expression you want to write", 63},
            {1126, "CSV import: expression", "Field expression",
             "SQL over the file's columns (S1, F0, F1, ...) that gives the field's value; leave empty to "
             "skip the field",
             63},
            {1127, "CSV import: preview", "Preview",
             "The expression's result for the current row of the file", 63},
            {1128, "CSV import: file rows", "File rows",
             "The rows of the loaded file; pick one to preview it", 63},
            {1129, "CSV import: long columns", "Long columns", "Columns whose values run over several lines",
             63},
            {1130, "CSV import: long value", "Long value", "The chosen long column of the current row", 63},
            {1131, "CSV import: header box", "Field names",
             "Check when the file's first line names its columns", 63},
            {1132, "CSV import: status bar", "Status",
             "The current row of the file and the progress of an import", 63},
            {1200, "Expressions editor", "Expressions", "Edit the named field expressions", 70},
            {1201, "Expressions editor: close", "Close",
             "Close the editor; an expression being edited is stored first", 70},
            {1202, "Expressions editor: first", "First", "Go to the first expression", 70},
            {1203, "Expressions editor: prior", "Prior", "Go to the expression before this one", 70},
            {1204, "Expressions editor: next", "Next", "Go to the expression after this one", 70},
            {1205, "Expressions editor: last", "Last", "Go to the last expression", 70},
            {1206, "Expressions editor: insert", "Insert", "Start a new field expression", 70},
            {1207, "Expressions editor: duplicate", "Duplicate",
             "Start a new expression as a copy of this one", 70},
            {1208, "Expressions editor: delete", "Delete", "Delete this expression", 70},
            {1209, "Expressions editor: cancel", "Cancel", "Undo the changes made to this expression", 70},
            {1210, "Expressions editor: post", "Post",
             "Store this expression; its SQL is tried on the contacts first", 70},
            {1211, "Expressions editor: refresh", "Refresh",
             "Read the expressions again, with the changes other users stored", 70},
            {1212, "Expressions editor: help", "Help", "How field expressions are written and used", 70},
            {1213, "Expressions editor: list", "Expressions",
             "Each expression's identifier, used in filters and labels, and the name menus show", 70},
            {1214, "Expressions editor: expression", "Expression",
             "One SQL value over the contact's fields, such as TRIM(FIRSTNAME) || ' ' || SURNAME", 70},
            {1400, "Export dialog", "Export", "Export the contacts of the filter", 13},
            {1401, "Export: details", "Export details",
             "What will be exported: the filter, its records and fields", 13},
            {1402, "Export: destination label", "Destination", "The CSV file the contacts are written to",
             13},
            {1403, "Export: destination", "Export file path", "Type the file's full path or browse for it",
             13},
            {1404, "Export: field names", "Export Field Names", "Check to export field names", 13},
            {1405, "Export: SeqNo", "Export SeqNo Field", "Check to export SeqNo field", 13},
            {1406, "Export: Ok", "Ok", "Write the file", 13},
            {1407, "Export: Cancel", "Cancel", "Close without writing a file", 13},
            {1408, "Export: status bar", "Status", "Hints for the control under the mouse", 13},
            {1500, "SMS send dialog", "SMS", "Send an SMS message", 76},
            {1501, "SMS: profile", "Profile",
             "The SMS profile: how the gateway is addressed, the subject and the longest message", 76},
            {1502, "SMS: message", "Message",
             "The text message; the colours show where a long message will be cut into parts", 76},
            {1503, "SMS: recipients", "Recipients",
             "Who the message goes to: the filter and its count of numbers, or the contact", 76},
            {1504, "SMS: Send", "Send", "Send the message in the background; follow it in the SMS log", 76},
            {1505, "SMS: Cancel", "Cancel", "Close without sending anything", 76},
        };
        int id = 1;
        for (const Entry& e : entries) {
            hint.row({id, QString::fromUtf8(e.Short), QString::fromUtf8(e.Long)});
            context.row({e.Context, QString::fromUtf8(e.Comment), id, e.Doc});
            ++id;
        }
    }
    {
        Inserter ins(
            db, "INSERT INTO HelpDocs (ID, ShortTitle, LongTitle, Keywords, Category, \"Index\", RichEdit, "
                "FileSize) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        for (const HelpDocument& d : HelpDocuments::Shipped()) {
            const QString text = HelpDocuments::StoredText(d.ID);
            ins.row(
                {d.ID, d.ShortTitle, d.LongTitle, d.Keywords, d.Category, d.Index, text, int(text.size())});
        }
    }
}

void ShippedContents::FillContact(sqlite3* db, bool sample) {
    {
        Inserter ins(db, "INSERT INTO QueryCategories (ID, Category) VALUES (?1, ?2)");
        ins.row({1, QStringLiteral("General")});
        ins.row({2, QStringLiteral("Mailing")});
        ins.row({3, QStringLiteral("Phone lists")});
    }
    {
        Inserter ins(db, "INSERT INTO Expressions (Identifier, DisplayName, Expression) VALUES (?1, ?2, ?3)");
        ins.row({QStringLiteral("FullName"), QStringLiteral("Full Name"),
                 QStringLiteral("TRIM(COALESCE(Firstname, '') || ' ' || COALESCE(Surname, ''))")});
        ins.row({QStringLiteral("CityState"), QStringLiteral("City and State"),
                 QStringLiteral("TRIM(COALESCE(City, '') || ' ' || COALESCE(State, ''))")});
        ins.row({QStringLiteral("AnyPhone"), QStringLiteral("Phone"),
                 QStringLiteral("COALESCE(Mobile, Phone, Alternate_Phone)")});
    }
    {
        Inserter ins(db,
                     "INSERT INTO ContactQueries (ID, CatID, Description, ColumnsClause, ConditionsClause, "
                     "OrderClause, OrderDir) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        ins.row({1, 1, QStringLiteral("Everyone by surname"),
                 QStringLiteral("Firstname,") + CRLF + QStringLiteral("Surname,") + CRLF +
                     QStringLiteral("Company,") + CRLF + QStringLiteral("City,") + CRLF +
                     QStringLiteral("Country"),
                 QString(), QStringLiteral("Surname,") + CRLF + QStringLiteral("Firstname"), 1});
        ins.row({2, 3, QStringLiteral("Mobile numbers"),
                 QStringLiteral("FullName,") + CRLF + QStringLiteral("Mobile"),
                 QStringLiteral("NOT Mobile IS NULL") + CRLF + QStringLiteral("AND Mobile <> ''"),
                 QStringLiteral("Surname"), 1});
        ins.row({3, 2, QStringLiteral("Tagged contacts"), QStringLiteral("*"),
                 QStringLiteral("User_Tag = True"), QStringLiteral("Ident"), 1});
        ins.row(
            {4, 1, QStringLiteral("Companies"),
             QStringLiteral("Company,") + CRLF + QStringLiteral("Phone,") + CRLF + QStringLiteral("Internet"),
             QStringLiteral("NOT Company IS NULL"), QStringLiteral("Company"), 1});
        ins.row({5, 2, QStringLiteral("Contacts with e-mail"),
                 QStringLiteral("FullName,") + CRLF + QStringLiteral("Email"),
                 QStringLiteral("Email LIKE '%@%'"), QStringLiteral("Surname"), 1});
        ins.row({6, 1, QStringLiteral("Newest contacts first"), QStringLiteral("*"), QString(),
                 QStringLiteral("Ident"), 2});
    }
    {
        Inserter ins(db, "INSERT INTO KeywordsTemplates (ID, DisplayName, Template, PromptForInput) VALUES "
                         "(?1, ?2, ?3, ?4)");
        ins.row({1, QStringLiteral("Phone call"),
                 QStringLiteral("Called=AUTO_DATETIME") + CRLF + QStringLiteral("By=AUTO_USER") + CRLF +
                     QStringLiteral("Outcome=Answered,\"Left message\",\"No answer\""),
                 false});
        ins.row({2, QStringLiteral("Quote"),
                 QStringLiteral("Quoted=AUTO_DATE") + CRLF + QStringLiteral("Amount=PRICE") + CRLF +
                     QStringLiteral("Follow up=DATE"),
                 true});
    }
    {
        // Two designs a new user can print at once, both of the "Mailing" category: address labels
        // on the common 21-label A4 sheet (sheet 1), filled from the filter's contacts, and a
        // sheet of return-address labels on the 40-label A4 sheet (sheet 5), the office's own
        // address typed in, for the user to change to theirs.
        Inserter ins(db, "INSERT INTO LabelDesign (LabelDesignID, Title, SheetID, TypeID, PageOrientation, "
                         "Quantity, PrintDirection, PrintCropMarks, PromptForBlanks, RichEdit, CatID) VALUES "
                         "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
        // A label of 63.5 x 38.1 mm: 3600 x 2160 twips, 4 mm in from the left, 3 mm from top and right.
        const QString address =
            QStringLiteral("<!--corvane-richtext 1 page=3600x2160 margins=227,170,170,113-->\n"
                           "<html><body style=\"font-family:'DejaVu Sans'; font-size:9pt;\">"
                           "<p style=\"margin-top:0px; margin-bottom:0px;\"><span style=\"font-weight:700;\">"
                           "[FullName]</span></p>"
                           "<p style=\"margin-top:0px; margin-bottom:0px;\">[POSTAL_ADDRESS]</p>"
                           "</body></html>");
        ins.row(
            {1, QStringLiteral("Address labels 63.5 x 38.1 mm"), 1, 1, 0, 1, 1, false, false, address, 2});
        // A label of 45.7 x 25.4 mm: 2591 x 1440 twips, 2.5 mm in from the left, 2 mm from the top.
        const QString returnAddress =
            QStringLiteral("<!--corvane-richtext 1 page=2591x1440 margins=142,113,113,57-->\n"
                           "<html><body style=\"font-family:'DejaVu Sans'; font-size:7pt;\">"
                           "<p style=\"margin-top:0px; margin-bottom:0px;\"><span style=\"font-size:6pt;\">"
                           "If undeliverable, please return to:</span></p>"
                           "<p style=\"margin-top:0px; margin-bottom:0px;\"><span style=\"font-weight:700;\">"
                           "Harbourside Community Services</span></p>"
                           "<p style=\"margin-top:0px; margin-bottom:0px;\">PO Box 412</p>"
                           "<p style=\"margin-top:0px; margin-bottom:0px;\">FREMANTLE WA 6959</p>"
                           "</body></html>");
        ins.row({2, QStringLiteral("Return address labels 45.7 x 25.4 mm"), 5, 3, 0, 40, 1, false, false,
                 returnAddress, 2});
    }
    if (sample) {
        fillSampleContacts(db);
    }
}

} // namespace corvane::dbengine
