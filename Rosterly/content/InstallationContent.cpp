/*
 * Assembles what a new installation ships from JSON and SQL resources into the engine's
 * shipped-database shapes. Tables() parses a table file into named tables, with valueOf mapping
 * each JSON value to a QVariant and malformed throwing on anything else. files() reads every file
 * once per instance under std::call_once; CommonDatabase, ContactDatabase and ProtectedTables all
 * serve from that cache. Some rlCommon tables are built rather than read: the postal address
 * script from the address formats, hint and context rows from one list, function help from the
 * engine, and help documents from HelpDocuments. Shipped() hands out one shared instance per
 * process.
 */
#include "Rosterly/content/InstallationContent.h"

#include "Rosterly/content/HelpDocuments.h"
#include "Rosterly/content/ShippedResources.h"
#include "platform/dbengine/SqlFunctions.h"
#include "platform/dbserver/ProgramContent.h"
#include "platform/os/Exceptions.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace corvane::content {

using dbengine::ShippedDatabase;
using dbengine::ShippedTable;

namespace {

// The separator that joins a value written as an array of lines.
const QString CRLF = QStringLiteral("\r\n");

// The file's name goes into the message, so a damaged resource can be identified from the error
// alone.
[[noreturn]] void malformed(const QString& file, const QString& what) {
    throw Exception(QStringLiteral("The shipped file %1 is damaged: %2").arg(file, what));
}

// JSON null becomes a null QVariant, and lines become one CR LF text, e.g. ["a","b"] gives
// "a\r\nb" and [] gives an empty text. Objects throw.
QVariant valueOf(const QString& file, const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null:
        return QVariant();
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double: {
        // Integers are written without a fraction; a REAL column still stores a real.
        const double d = v.toDouble();
        // A whole number below the bound becomes an integer, e.g. 3.0 gives 3, while 2.5 stays a
        // double, and so does a whole number at or above the bound.
        if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
            return qlonglong(d);
        return d;
    }
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Array: {
        QStringList lines;
        for (const QJsonValue& line : v.toArray()) {
            if (!line.isString())
                malformed(file, QStringLiteral("a text of lines holds something other than text"));
            lines << line.toString();
        }
        return lines.join(CRLF);
    }
    case QJsonValue::Object:
    case QJsonValue::Undefined:
        break;
    }
    // Reached for objects and undefined values, since the switch returns for every other type.
    malformed(file, QStringLiteral("a value is neither null, true, false, a number, text nor lines"));
}

// Columns and rows of one table object ({"Columns": [...], "Rows": [[...], ...]}).
void readRows(const QString& file, const QJsonObject& object, QStringList& columns,
              QList<QVariantList>& rows) {
    // Appends to the caller's lists without clearing them, so callers pass empty ones.
    for (const QJsonValue& c : object.value(QLatin1String("Columns")).toArray())
        columns << c.toString();
    // A table must name columns, but "Rows" may be absent, which gives a table with no rows.
    if (columns.isEmpty())
        malformed(file, QStringLiteral("a table without columns"));
    for (const QJsonValue& r : object.value(QLatin1String("Rows")).toArray()) {
        const QJsonArray values = r.toArray();
        // Rows are positional, so each must match the column count exactly; e.g. 3 values for 4
        // columns throws, naming both counts.
        if (values.size() != columns.size())
            malformed(
                file,
                QStringLiteral("a row of %1 values for %2 columns").arg(values.size()).arg(columns.size()));
        QVariantList row;
        for (const QJsonValue& v : values)
            row << valueOf(file, v);
        rows << row;
    }
}

// Requires the file to hold exactly one table and returns it, whatever its name.
ShippedTable tableNamed(const QList<ShippedTable>& tables, const QString& file) {
    if (tables.size() != 1)
        malformed(file, QStringLiteral("one table expected, %1 found").arg(tables.size()));
    return tables.first();
}

// rlCommon.MaintenanceSQL: the script of the row the file names is the one the maintenance
// window writes from the address formats, made here from the same formats.
ShippedTable maintenanceScripts(const QList<TAddressFormatRow>& formats) {
    const QString file = QStringLiteral("maintenance-scripts.json");
    ShippedTable table = tableNamed(InstallationContent::Tables(file), file);
    // The resource is parsed a second time for this key. A missing key reads as 0, and then the
    // search below must find a row with ID 0 or it throws.
    const qlonglong postal =
        ShippedResources::Json(file).object().value(QLatin1String("PostalAddressScriptID")).toInteger();
    const qsizetype id = table.Columns.indexOf(QLatin1String("ID"));
    const qsizetype sql = table.Columns.indexOf(QLatin1String("SQL"));
    if (id < 0 || sql < 0)
        malformed(file, QStringLiteral("no ID or SQL column"));
    bool found = false;
    // Every row with that ID gets the built script, not only the first.
    for (QVariantList& row : table.Rows) {
        if (row[id].toLongLong() == postal) {
            row[sql] = BuildPostalAddressScript(formats);
            found = true;
        }
    }
    if (!found)
        malformed(file, QStringLiteral("no row %1 for the postal address script").arg(postal));
    return table;
}

// rlCommon.HelpHint and HelpContext from one list: each control's context with its hint, the
// hints numbered in list order.
QList<ShippedTable> hints() {
    const QString file = QStringLiteral("hints.json");
    QStringList columns;
    QList<QVariantList> rows;
    readRows(file, ShippedResources::Json(file).object(), columns, rows);
    // Rows are read by position as r[0]..r[4], so the columns must be exactly these five in this
    // order.
    if (columns != QStringList{QStringLiteral("Context"), QStringLiteral("Comment"),
                               QStringLiteral("ShortHint"), QStringLiteral("LongHint"),
                               QStringLiteral("HelpID")})
        malformed(file, QStringLiteral("unexpected columns %1").arg(columns.join(u',')));
    ShippedTable hint{QStringLiteral("HelpHint"),
                      {QStringLiteral("ID"), QStringLiteral("ShortHint"), QStringLiteral("LongHint")},
                      {}};
    ShippedTable context{
        QStringLiteral("HelpContext"),
        {QStringLiteral("ID"), QStringLiteral("Comment"), QStringLiteral("HintID"), QStringLiteral("HelpID")},
        {}};
    // One counter numbers both tables, so the third row of hints.json gives HelpHint 3 and a
    // HelpContext row with HintID 3.
    qlonglong id = 1;
    for (const QVariantList& r : rows) {
        hint.Rows.push_back({id, r[2], r[3]});
        context.Rows.push_back({r[0], r[1], id, r[4]});
        ++id;
    }
    return {hint, context};
}

// One row per function the engine accepts, in the order AcceptedFunctions returns them.
ShippedTable functionsHelp() {
    ShippedTable table{
        QStringLiteral("FunctionsHelp"), {QStringLiteral("Name"), QStringLiteral("HelperString")}, {}};
    for (const dbengine::FunctionHelp& f : dbengine::AcceptedFunctions())
        table.Rows.push_back({f.Name, f.HelperString});
    return table;
}

ShippedTable helpDocs() {
    ShippedTable table{QStringLiteral("HelpDocs"),
                       {QStringLiteral("ID"), QStringLiteral("ShortTitle"), QStringLiteral("LongTitle"),
                        QStringLiteral("Keywords"), QStringLiteral("Category"), QStringLiteral("Index"),
                        QStringLiteral("RichEdit"), QStringLiteral("FileSize")},
                       {}};
    for (const ShippedHelpDocument& d : HelpDocuments::StoredDocuments())
        table.Rows.push_back({d.Head.ID, d.Head.ShortTitle, d.Head.LongTitle, d.Head.Keywords,
                              d.Head.Category, d.Head.Index, d.StoredText, qlonglong(d.StoredText.size())});
    return table;
}

} // namespace

std::shared_ptr<const InstallationContent> InstallationContent::Shipped() {
    // One instance a process, so that every caller shares the files it has read.
    static const std::shared_ptr<const InstallationContent> shipped =
        std::make_shared<const InstallationContent>();
    return shipped;
}

// Throws for a file with no tables or a table without a name; each table's columns and rows go
// through readRows.
QList<ShippedTable> InstallationContent::Tables(const QString& file) {
    const QJsonObject root = ShippedResources::Json(file).object();
    QList<ShippedTable> tables;
    for (const QJsonValue& t : root.value(QLatin1String("Tables")).toArray()) {
        const QJsonObject object = t.toObject();
        ShippedTable table;
        table.Name = object.value(QLatin1String("Table")).toString();
        if (table.Name.isEmpty())
            malformed(file, QStringLiteral("a table without a name"));
        readRows(file, object, table.Columns, table.Rows);
        tables << table;
    }
    if (tables.isEmpty())
        malformed(file, QStringLiteral("no tables"));
    return tables;
}

namespace {

// The address formats of the table address-formats.json holds.
QList<TAddressFormatRow> formatsOf(const ShippedTable& table) {
    // The file name here is used only in error messages; the table comes from the caller.
    const QString file = QStringLiteral("address-formats.json");
    const qsizetype country = table.Columns.indexOf(QLatin1String("Country"));
    const qsizetype format = table.Columns.indexOf(QLatin1String("AddressFormat"));
    if (country < 0 || format < 0)
        malformed(file, QStringLiteral("no Country or AddressFormat column"));
    QList<TAddressFormatRow> rows;
    for (const QVariantList& row : table.Rows)
        rows.append({row[country].toString(), row[format].toString()});
    return rows;
}

} // namespace

// Reads the file again on each call, bypassing the files() cache.
QList<TAddressFormatRow> InstallationContent::AddressFormats() {
    const QString file = QStringLiteral("address-formats.json");
    return formatsOf(tableNamed(Tables(file), file));
}

const InstallationContent::Files& InstallationContent::files() const {
    // Concurrent callers wait until the first one finishes. If the lambda throws, the flag stays
    // unset and a later call tries again; files_ is assigned only at the end, so a failure leaves
    // no half-built cache.
    std::call_once(filesRead_, [this] {
        auto files = std::make_unique<Files>();
        const QString formatsFile = QStringLiteral("address-formats.json");
        // One read of the formats feeds both the shipped AddressFormats table and the scripts
        // built from it, so the two cannot disagree.
        const QList<ShippedTable> formatTables = Tables(formatsFile);
        const QList<TAddressFormatRow> formats = formatsOf(tableNamed(formatTables, formatsFile));
        files->Common.Schema = ShippedResources::Text(QStringLiteral("schema-common.sql"));
        // The common tables are shipped in the order they are appended here.
        files->Common.Tables << formatTables << Tables(QStringLiteral("sms-profiles.json"))
                             << Tables(QStringLiteral("label-sheets.json")) << maintenanceScripts(formats)
                             << functionsHelp() << hints() << helpDocs();
        files->ContactSchema = ShippedResources::Text(QStringLiteral("schema-contact.sql"));
        files->ContactTables = Tables(QStringLiteral("contact-tables.json"));
        files->SampleTables = Tables(QStringLiteral("sample-contacts.json"));
        // The sample contacts' postal addresses are made by the address formats, as the
        // maintenance script makes them; those typed by hand are kept.
        for (const TAddressFormatRow& row : formats)
            files->SampleStatements << PostalAddressStatement(row);
        // contact-tables.json is parsed again for its "ProtectedTables" list; a missing key gives
        // an empty list.
        const QJsonObject contact = ShippedResources::Json(QStringLiteral("contact-tables.json")).object();
        for (const QJsonValue& t : contact.value(QLatin1String("ProtectedTables")).toArray())
            files->ProtectedTables << t.toString();
        files_ = std::move(files);
    });
    return *files_;
}

ShippedDatabase InstallationContent::CommonDatabase() const {
    return files().Common;
}

ShippedDatabase InstallationContent::ContactDatabase(const QString& adminIniField, bool samples) const {
    const Files& f = files();
    ShippedDatabase db;
    QString field = adminIniField;
    // Doubling quotes keeps the value a single quoted name, e.g. a"b becomes "a""b". The
    // placeholder is replaced together with its own quotes, in every place it occurs.
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    db.Schema =
        QString(f.ContactSchema)
            .replace(QStringLiteral("\"{AdminIniField}\""), QLatin1Char('"') + field + QLatin1Char('"'));
    db.Tables = f.ContactTables;
    // Samples add their tables after the contact tables, along with the postal address statements;
    // without samples there are no statements at all.
    if (samples) {
        db.Tables << f.SampleTables;
        db.Statements = f.SampleStatements;
    }
    return db;
}

QStringList InstallationContent::ProtectedTables() const {
    return files().ProtectedTables;
}

} // namespace corvane::content

namespace corvane::dbserver {

// The database server's hook for installation content gets the same shared instance as every other
// caller.
std::shared_ptr<const dbengine::InstallationContent> ProgramInstallationContent() {
    return content::InstallationContent::Shipped();
}

} // namespace corvane::dbserver
