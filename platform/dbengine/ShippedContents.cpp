#include "ShippedContents.h"

#include "HelpDocuments.h"
#include "SqlFunctions.h"

#include "platform/db/EnxDatabaseError.h"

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

// Formats are SQL expressions over CONTACT's fields; lines are joined with CR LF.
QString line(const QString& expr) {
    return expr;
}
const QString NL = QStringLiteral(" || CHAR(13, 10) || ");

struct AddressFormatRow {
    const char* Country;
    QString Format;
};

QList<AddressFormatRow> addressFormats() {
    const QString street = QStringLiteral("COALESCE(Address, '')");
    return {
        // Contacts without a country: Australian style, the home market.
        {"", street + NL +
                 QStringLiteral("TRIM(COALESCE(UPPER(Suburb), '') || ' ' || COALESCE(State, '') || '  ' || "
                                "COALESCE(Postcode, ''))")},
        {"AUSTRALIA",
         street + NL +
             QStringLiteral("TRIM(COALESCE(UPPER(Suburb), '') || ' ' || COALESCE(State, '') || '  ' || "
                            "COALESCE(Postcode, ''))")},
        {"NEW ZEALAND", street + NL + QStringLiteral("COALESCE(Suburb, '')") + NL +
                            QStringLiteral("TRIM(COALESCE(City, '') || ' ' || COALESCE(Postcode, ''))") + NL +
                            QStringLiteral("'NEW ZEALAND'")},
        {"UNITED KINGDOM", street + NL + QStringLiteral("COALESCE(UPPER(City), '')") + NL +
                               QStringLiteral("COALESCE(Postcode, '')") + NL +
                               QStringLiteral("'UNITED KINGDOM'")},
        {"USA",
         street + NL +
             QStringLiteral(
                 "TRIM(COALESCE(City, '') || ', ' || COALESCE(State, '') || ' ' || COALESCE(Postcode, ''))") +
             NL + QStringLiteral("'USA'")},
        {"CANADA",
         street + NL +
             QStringLiteral(
                 "TRIM(COALESCE(City, '') || ' ' || COALESCE(State, '') || '  ' || COALESCE(Postcode, ''))") +
             NL + QStringLiteral("'CANADA'")},
        {"GERMANY", street + NL +
                        QStringLiteral("TRIM(COALESCE(Postcode, '') || ' ' || COALESCE(City, ''))") + NL +
                        QStringLiteral("'GERMANY'")},
        {"FRANCE", street + NL +
                       QStringLiteral("TRIM(COALESCE(Postcode, '') || ' ' || COALESCE(UPPER(City), ''))") +
                       NL + QStringLiteral("'FRANCE'")},
        {"NETHERLANDS",
         street + NL + QStringLiteral("TRIM(COALESCE(Postcode, '') || '  ' || COALESCE(UPPER(City), ''))") +
             NL + QStringLiteral("'NETHERLANDS'")},
        {"IRELAND", street + NL + QStringLiteral("COALESCE(Suburb, '')") + NL +
                        QStringLiteral("TRIM(COALESCE(City, '') || ' ' || COALESCE(Postcode, ''))") + NL +
                        QStringLiteral("'IRELAND'")},
        {"SOUTH AFRICA", street + NL + QStringLiteral("COALESCE(Suburb, '')") + NL +
                             QStringLiteral("TRIM(COALESCE(City, '') || ' ' || COALESCE(Postcode, ''))") +
                             NL + QStringLiteral("'SOUTH AFRICA'")},
    };
}

// The statements of the maintenance script that applies the address formats, as the
// maintenance window writes them (pieces joined by a lone CR).
QStringList postalAddressStatements() {
    QStringList statements;
    for (const AddressFormatRow& f : addressFormats()) {
        QString statement = QStringLiteral("UPDATE Contact\rSET Postal_Address = ") + f.Format +
                            QStringLiteral("\rWHERE\rCOALESCE(UPPER(TRIM(Country)),'') LIKE '%") +
                            QString::fromUtf8(f.Country).trimmed().toUpper() +
                            QStringLiteral("%'\rAND Manual_Postal_Address = False;");
        const int twice = statement.indexOf(QStringLiteral("%%"));
        if (twice >= 0) {
            statement.remove(twice, 2);
        }
        statements << statement;
    }
    return statements;
}

QString postalAddressScript() {
    QString text = QStringLiteral("START TRANSACTION;") + CRLF + CRLF;
    for (const QString& statement : postalAddressStatements()) {
        text += statement + CRLF + CRLF;
    }
    return text + QStringLiteral("COMMIT;") + CRLF;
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
    template <typename T, size_t N> const T& pick(const T (&list)[N]) { return list[below(int(N))]; }

private:
    std::uint32_t state_;
};

struct Place {
    const char* Suburb;
    const char* City;
    const char* State;
    const char* Postcode;
};

struct Country {
    const char* Name; // as stored in CONTACT.COUNTRY (null for some home contacts)
    const char* const* First;
    int FirstCount;
    const char* const* Last;
    int LastCount;
    const char* const* Streets;
    int StreetCount;
    const Place* Places;
    int PlaceCount;
    const char* PhoneFormat;  // %1 = 4 digits
    const char* MobileFormat; // %1 = 3 digits (fictional ranges)
    const char* Tld;
    int Weight;
};

const char* const kFirstEn[] = {"James",  "Olivia", "William",  "Charlotte", "Jack",   "Amelia", "Thomas",
                                "Isla",   "Noah",   "Mia",      "Oliver",    "Grace",  "Lucas",  "Chloe",
                                "Henry",  "Ruby",   "Samuel",   "Emily",     "Daniel", "Sophie", "Matthew",
                                "Hannah", "Liam",   "Zoe",      "Ethan",     "Ava",    "Harry",  "Ella",
                                "Joshua", "Lily",   "Benjamin", "Evie"};
const char* const kLastEn[] = {
    "Smith",    "Jones",    "Williams", "Brown",     "Wilson",   "Taylor", "Johnson", "White",    "Martin",
    "Anderson", "Thompson", "Nguyen",   "Thomas",    "Walker",   "Harris", "Lee",     "Ryan",     "Robinson",
    "Kelly",    "King",     "Davies",   "O'Brien",   "McKenzie", "Clarke", "Hughes",  "Edwards",  "Campbell",
    "Fraser",   "Murphy",   "Reid",     "Gallagher", "Patel",    "Chen",   "Stewart", "MacDonald"};
const char* const kFirstDe[] = {"Lukas",      "Anna",    "Jonas",   "Lena",   "Felix",  "Marie",
                                "Maximilian", "Sophie",  "Paul",    "Jürgen", "Leonie", "Tobias",
                                "Käthe",      "Florian", "Johanna", "Jörg"};
const char* const kLastDe[] = {"Müller",   "Schmidt", "Schneider",  "Fischer", "Weber",  "Meyer",   "Wagner",
                               "Becker",   "Schulz",  "Hoffmann",   "Koch",    "Bauer",  "Richter", "Wolf",
                               "Schröder", "Neumann", "Zimmermann", "Braun",   "Krüger", "Hartmann"};
const char* const kFirstFr[] = {"Camille", "Léa",    "Hugo",    "Chloé",  "Louis",  "Manon",
                                "Théo",    "Inès",   "Gabriel", "Élodie", "Arthur", "Zoé",
                                "Mathéo",  "Océane", "Raphaël", "Amélie"};
const char* const kLastFr[] = {"Martin",  "Bernard", "Dubois", "Thomas",  "Robert", "Richard",
                               "Petit",   "Durand",  "Leroy",  "Moreau",  "Simon",  "Laurent",
                               "Lefèvre", "Michel",  "Garcia", "Fontaine"};
const char* const kFirstNl[] = {"Daan",  "Emma", "Sem",   "Julia", "Lars",
                                "Sanne", "Bram", "Fleur", "Thijs", "Noor"};
const char* const kLastNl[] = {"de Jong", "Jansen", "de Vries", "van den Berg", "van Dijk", "Bakker",
                               "Visser",  "Smit",   "Meijer",   "de Boer",      "Mulder",   "de Groot"};

const char* const kStreetsAu[] = {
    "George Street",   "Collins Street",   "Queen Street",     "King William Street",
    "Hay Street",      "Elizabeth Street", "Macquarie Street", "Brunswick Street",
    "Beach Road",      "Station Street",   "Pacific Highway",  "Church Street",
    "Victoria Parade", "Bridge Road",      "Oxford Street",    "Flinders Lane"};
const Place kPlacesAu[] = {{"Surry Hills", "Sydney", "NSW", "2010"},
                           {"Parramatta", "Sydney", "NSW", "2150"},
                           {"Newtown", "Sydney", "NSW", "2042"},
                           {"Fitzroy", "Melbourne", "VIC", "3065"},
                           {"Richmond", "Melbourne", "VIC", "3121"},
                           {"St Kilda", "Melbourne", "VIC", "3182"},
                           {"Fortitude Valley", "Brisbane", "QLD", "4006"},
                           {"Toowong", "Brisbane", "QLD", "4066"},
                           {"Fremantle", "Perth", "WA", "6160"},
                           {"Subiaco", "Perth", "WA", "6008"},
                           {"Glenelg", "Adelaide", "SA", "5045"},
                           {"Norwood", "Adelaide", "SA", "5067"},
                           {"Sandy Bay", "Hobart", "TAS", "7005"},
                           {"Braddon", "Canberra", "ACT", "2612"},
                           {"Parap", "Darwin", "NT", "0820"},
                           {"Newcastle West", "Newcastle", "NSW", "2302"}};
const char* const kStreetsNz[] = {"Queen Street", "Lambton Quay",    "Colombo Street",   "Ponsonby Road",
                                  "Cuba Street",  "Victoria Street", "Great North Road", "Dominion Road"};
const Place kPlacesNz[] = {
    {"Ponsonby", "Auckland", "", "1011"},      {"Mount Eden", "Auckland", "", "1024"},
    {"Te Aro", "Wellington", "", "6011"},      {"Thorndon", "Wellington", "", "6011"},
    {"Riccarton", "Christchurch", "", "8011"}, {"Hamilton East", "Hamilton", "", "3216"},
    {"Dunedin Central", "Dunedin", "", "9016"}};
const char* const kStreetsUk[] = {"High Street", "Station Road", "Church Lane", "Victoria Road",
                                  "Mill Lane",   "The Green",    "Park Avenue", "Kings Road",
                                  "Queensway",   "Market Place"};
const Place kPlacesUk[] = {{"", "London", "", "SW1A 1AA"},   {"", "London", "", "EC2V 7HH"},
                           {"", "Manchester", "", "M1 1AE"}, {"", "Birmingham", "", "B1 1BB"},
                           {"", "Leeds", "", "LS1 4DY"},     {"", "Bristol", "", "BS1 5TR"},
                           {"", "Edinburgh", "", "EH1 1YZ"}, {"", "Glasgow", "", "G1 2FF"},
                           {"", "Cardiff", "", "CF10 1EP"},  {"", "York", "", "YO1 7HH"}};
const char* const kStreetsUs[] = {"Main Street", "Oak Avenue",    "Maple Drive", "Washington Boulevard",
                                  "Elm Street",  "Lakeview Road", "Pine Street", "Sunset Boulevard",
                                  "Broadway",    "Cedar Lane"};
const Place kPlacesUs[] = {{"", "Springfield", "IL", "62701"}, {"", "Portland", "OR", "97205"},
                           {"", "Austin", "TX", "78701"},      {"", "Denver", "CO", "80202"},
                           {"", "Boston", "MA", "02108"},      {"", "Seattle", "WA", "98101"},
                           {"", "San Diego", "CA", "92101"},   {"", "Madison", "WI", "53703"}};
const Place kPlacesCa[] = {{"", "Toronto", "ON", "M5H 2N2"},
                           {"", "Vancouver", "BC", "V6B 1A1"},
                           {"", "Montréal", "QC", "H2Y 1C6"},
                           {"", "Calgary", "AB", "T2P 1J9"},
                           {"", "Halifax", "NS", "B3J 1S9"}};
const char* const kStreetsDe[] = {"Hauptstraße", "Bahnhofstraße", "Gartenweg",  "Schillerstraße",
                                  "Lindenallee", "Goethestraße",  "Marktplatz", "Bergstraße"};
const Place kPlacesDe[] = {
    {"", "Berlin", "", "10115"}, {"", "München", "", "80331"},           {"", "Hamburg", "", "20095"},
    {"", "Köln", "", "50667"},   {"", "Frankfurt am Main", "", "60311"}, {"", "Düsseldorf", "", "40213"},
    {"", "Leipzig", "", "04109"}};
const char* const kStreetsFr[] = {"rue de la Paix",   "avenue Victor Hugo", "boulevard Saint-Michel",
                                  "rue du Moulin",    "place de l'Église",  "rue des Écoles",
                                  "chemin des Vignes"};
const Place kPlacesFr[] = {{"", "Paris", "", "75002"},     {"", "Lyon", "", "69002"},
                           {"", "Marseille", "", "13001"}, {"", "Toulouse", "", "31000"},
                           {"", "Nantes", "", "44000"},    {"", "Strasbourg", "", "67000"},
                           {"", "Bordeaux", "", "33000"}};
const char* const kStreetsNl[] = {"Kerkstraat",    "Dorpsstraat", "Stationsweg", "Molenweg",
                                  "Prinsengracht", "Herengracht", "Markt"};
const Place kPlacesNl[] = {{"", "Amsterdam", "", "1016 AB"},
                           {"", "Rotterdam", "", "3011 AD"},
                           {"", "Utrecht", "", "3511 LN"},
                           {"", "Den Haag", "", "2511 CV"},
                           {"", "Eindhoven", "", "5611 AB"}};
const Place kPlacesIe[] = {{"Ranelagh", "Dublin", "", "D06 F2C8"},
                           {"Rathmines", "Dublin", "", "D06 K8X4"},
                           {"Ballintemple", "Cork", "", "T12 X2C3"},
                           {"Salthill", "Galway", "", "H91 E4T2"}};
const Place kPlacesZa[] = {{"Sea Point", "Cape Town", "", "8005"},
                           {"Rosebank", "Johannesburg", "", "2196"},
                           {"Umhlanga", "Durban", "", "4319"},
                           {"Hatfield", "Pretoria", "", "0028"}};

#define LIST(a) a, int(std::size(a))
const Country kCountries[] = {
    {"AUSTRALIA", LIST(kFirstEn), LIST(kLastEn), LIST(kStreetsAu), LIST(kPlacesAu), "(02) 5550 %1",
     "0491 570 %1", "com.au", 40},
    {"NEW ZEALAND", LIST(kFirstEn), LIST(kLastEn), LIST(kStreetsNz), LIST(kPlacesNz), "(09) 555 %1",
     "021 555 %1", "co.nz", 8},
    {"UNITED KINGDOM", LIST(kFirstEn), LIST(kLastEn), LIST(kStreetsUk), LIST(kPlacesUk), "020 7946 %1",
     "07700 900%1", "co.uk", 12},
    {"USA", LIST(kFirstEn), LIST(kLastEn), LIST(kStreetsUs), LIST(kPlacesUs), "(555) 01%1", "(555) 01%1",
     "com", 10},
    {"CANADA", LIST(kFirstEn), LIST(kLastEn), LIST(kStreetsUs), LIST(kPlacesCa), "(555) 02%1", "(555) 02%1",
     "ca", 5},
    {"GERMANY", LIST(kFirstDe), LIST(kLastDe), LIST(kStreetsDe), LIST(kPlacesDe), "030 555 %1",
     "0155 5555 %1", "de", 8},
    {"FRANCE", LIST(kFirstFr), LIST(kLastFr), LIST(kStreetsFr), LIST(kPlacesFr), "01 99 00 %1", "06 39 98 %1",
     "fr", 6},
    {"NETHERLANDS", LIST(kFirstNl), LIST(kLastNl), LIST(kStreetsNl), LIST(kPlacesNl), "020 555 %1",
     "06 5555 %1", "nl", 4},
    {"IRELAND", LIST(kFirstEn), LIST(kLastEn), LIST(kStreetsUk), LIST(kPlacesIe), "01 555 %1", "083 555 %1",
     "ie", 4},
    {"SOUTH AFRICA", LIST(kFirstEn), LIST(kLastEn), LIST(kStreetsUk), LIST(kPlacesZa), "021 555 %1",
     "082 555 %1", "co.za", 3},
};
#undef LIST

const char* const kCompanyFirst[] = {"Harbour", "Southern",   "Bluegum",  "Northgate",  "Riverside",
                                     "Summit",  "Coastal",    "Ironbark", "Meridian",   "Granite",
                                     "Wattle",  "Silverline", "Kestrel",  "Lighthouse", "Redfern",
                                     "Tasman",  "Orchard",    "Cobalt"};
const char* const kCompanySecond[] = {"Trading",  "Consulting", "Logistics", "Design",   "Engineering",
                                      "Legal",    "Accounting", "Builders",  "Catering", "Media",
                                      "Software", "Imports",    "Nursery",   "Dental",   "Architects"};
const char* const kCompanyForm[] = {"Pty Ltd", "Ltd", "& Co", "Group", "Partners", "Pty Ltd", "Ltd"};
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
const char* const kSalutes[] = {"Mr", "Mrs", "Ms", "Miss", "Dr", ""};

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

QString digits(Lcg& r, int n) {
    QString s;
    for (int i = 0; i < n; ++i) {
        s += QChar(u'0' + r.below(10));
    }
    return s;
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
    for (const Country& c : kCountries) {
        totalWeight += c.Weight;
    }
    const int count = 320;
    for (int i = 1; i <= count; ++i) {
        int w = r.below(totalWeight);
        const Country* c = &kCountries[0];
        for (const Country& k : kCountries) {
            if (w < k.Weight) {
                c = &k;
                break;
            }
            w -= k.Weight;
        }
        const QString first = QString::fromUtf8(c->First[r.below(c->FirstCount)]);
        const QString last = QString::fromUtf8(c->Last[r.below(c->LastCount)]);
        const Place& place = c->Places[r.below(c->PlaceCount)];
        const bool companyOnly = r.below(12) == 0;
        const bool hasCompany = companyOnly || r.below(3) != 0;
        QString company;
        if (hasCompany) {
            company =
                QStringLiteral("%1 %2 %3")
                    .arg(QString::fromUtf8(r.pick(kCompanyFirst)), QString::fromUtf8(r.pick(kCompanySecond)),
                         QString::fromUtf8(r.pick(kCompanyForm)));
        }
        const QString domain = hasCompany ? slug(company.section(QLatin1Char(' '), 0, 1)) +
                                                QStringLiteral(".example.") + QString::fromLatin1(c->Tld)
                                          : QStringLiteral("mail.example.") + QString::fromLatin1(c->Tld);
        const bool couple = !companyOnly && r.below(6) == 0;
        const QString street = QStringLiteral("%1 %2")
                                   .arg(1 + r.below(240))
                                   .arg(QString::fromUtf8(c->Streets[r.below(c->StreetCount)]));
        QVariant salute = companyOnly ? QVariant() : QVariant(QString::fromUtf8(r.pick(kSalutes)));
        if (salute.toString().isEmpty()) {
            salute = QVariant();
        }
        const QString email = companyOnly ? QStringLiteral("info@") + domain
                                          : asciiFold(first).toLower() + QLatin1Char('.') +
                                                slug(asciiFold(last)) + QLatin1Char('@') + domain;
        const bool hasMobile = !companyOnly && r.below(5) != 0;
        const QString mobile = QString::fromLatin1(c->MobileFormat).arg(digits(r, 3));
        const QString phone = QString::fromLatin1(c->PhoneFormat).arg(digits(r, 4));
        const bool home = c == &kCountries[0] && r.below(4) == 0; // home contacts often carry no country
        const QString country = home ? QString() : QString::fromUtf8(c->Name);
        const bool manual = r.below(25) == 0;
        // Postal addresses typed by hand; the others are computed by the address formats below.
        const QString suburb = QString::fromUtf8(place.Suburb);
        const QString city = QString::fromUtf8(place.City);
        const QString state = QString::fromUtf8(place.State);
        const QString postcode = QString::fromUtf8(place.Postcode);
        QVariant postal;
        if (manual) {
            postal = QString(QStringLiteral("PO Box %1").arg(100 + r.below(900)) + CRLF + city.toUpper() +
                             QLatin1Char(' ') + state + QStringLiteral("  ") + postcode);
        }
        QVariant notes;
        if (r.below(3) == 0) {
            notes = QString::fromUtf8(r.pick(kNotes));
        }
        ins.row(
            {i,
             companyOnly ? QVariant() : QVariant(first),
             companyOnly ? QVariant() : QVariant(last),
             salute,
             couple ? QVariant(QString::fromUtf8(c->First[r.below(c->FirstCount)])) : QVariant(),
             couple ? QVariant(last) : QVariant(),
             couple ? QVariant(QStringLiteral("Mrs")) : QVariant(),
             hasCompany ? QVariant(company) : QVariant(),
             phone,
             r.below(4) == 0 ? QVariant(QString::fromLatin1(c->PhoneFormat).arg(digits(r, 4))) : QVariant(),
             hasCompany && r.below(3) == 0 ? QVariant(QString::fromLatin1(c->PhoneFormat).arg(digits(r, 4)))
                                           : QVariant(),
             hasMobile ? QVariant(mobile) : QVariant(),
             r.below(10) == 0 ? QVariant() : QVariant(email),
             hasCompany ? QVariant(QStringLiteral("www.") + domain) : QVariant(),
             street,
             suburb.isEmpty() ? QVariant() : QVariant(suburb),
             city,
             state.isEmpty() ? QVariant() : QVariant(state),
             postcode,
             country.isEmpty() ? QVariant() : QVariant(country),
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
            ins.row({id++, QString::fromUtf8(f.Country), line(f.Format)});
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
            {300, "Address formats editor", "Address formats", "The postal address format of each country",
             49},
            {400, "Filter editor", "Filter editor", "Edit the columns, conditions and order of a filter", 18},
            {500, "Label designer", "Label designer", "Design the text of a label", 69},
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
            {900, "Template editor", "Templates", "Edit the notes templates", 52},
            {1000, "Preferences", "Preferences", "Settings of the program", 13},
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
            {1200, "Expressions editor", "Expressions", "Edit the named field expressions", 70},
            {1400, "Export dialog", "Export", "Export the contacts of the filter", 13},
            {1500, "SMS send dialog", "SMS", "Send an SMS message", 76},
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
    if (sample) {
        fillSampleContacts(db);
    }
}

} // namespace corvane::dbengine
