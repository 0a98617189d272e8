#include "Tidewell/ContactMerger.h"

#include "Library/cvStrUtils.h"
#include "platform/db/Database.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/db/Query.h"
#include "platform/db/RowMatcher.h"
#include "platform/db/Table.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/TextFiles.h"

#include <algorithm>

namespace {

const QString kMaxIdentSql = QStringLiteral("SELECT MAX(Ident) AS MaxIdent FROM Contact");

bool isLetterOrDigit(QChar c) {
    return c.isLetterOrNumber();
}

bool equalsIgnoringAsciiCase(QStringView a, QStringView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

bool lessIgnoringAsciiCase(const QString& a, const QString& b) {
    return AsciiUpper(a) < AsciiUpper(b);
}

// The fields an import never writes: the table's own row number and the tag Rosterly's
// filters use for their own bookkeeping.
bool neverWritten(const QString& name) {
    return equalsIgnoringAsciiCase(name, u"SeqNo") || equalsIgnoringAsciiCase(name, u"Internal_Tag");
}

// A token's index form: without its leading zeros, "0" for zeros only.
QString tokenKey(QStringView token) {
    qsizetype i = 0;
    while (i < token.size() && token[i] == u'0')
        ++i;
    return i == token.size() ? QStringLiteral("0") : token.mid(i).toString();
}

// The position of the first notes line named `name` (its text up to "=", ASCII case ignored).
qsizetype indexOfLineName(const QStringList& lines, const QString& name) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.size() > name.size() && line[name.size()] == u'=' &&
            equalsIgnoringAsciiCase(QStringView(line).left(name.size()), name))
            return i;
    }
    return -1;
}

} // namespace

// ---- TNameValueList ------------------------------------------------------------------------

void TNameValueList::Add(const QString& name, const QString& value) {
    append(TNameValue{name, value, name + u'=' + value});
}

void TNameValueList::AddLine(const QString& line) {
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        append(TNameValue{QString(), QString(), line});
    else
        append(TNameValue{line.left(equals), line.mid(equals + 1), line});
}

qsizetype TNameValueList::IndexOfName(const QString& name) const {
    for (qsizetype i = 0; i < size(); ++i)
        if (equalsIgnoringAsciiCase(at(i).Name, name))
            return i;
    return -1;
}

QString TNameValueList::Value(const QString& name) const {
    const qsizetype i = IndexOfName(name);
    return i < 0 ? QString() : at(i).Value;
}

QStringList TNameValueList::Texts() const {
    QStringList texts;
    for (const TNameValue& line : *this)
        texts << line.Text;
    return texts;
}

// ---- EImportStopped ------------------------------------------------------------------------

EImportStopped::EImportStopped(int dataRow, const QString& reason, TImportCounts counts)
    : Exception(QStringLiteral("The import stopped at data row %1: %2").arg(dataRow).arg(reason)),
      dataRow_(dataRow), reason_(reason), counts_(counts) {}

// ---- TContactMerger ------------------------------------------------------------------------

TContactMerger::TContactMerger() = default;
TContactMerger::~TContactMerger() = default;

void TContactMerger::SetSpecification(const QString& text) {
    FSpecIni = IniText::Parse(text);
    const auto fill = [this](TNameValueList& list, const QString& section) {
        list.clear();
        for (const QString& line : FSpecIni.SectionLines(section))
            list.AddLine(line);
    };
    fill(FKeys, QStringLiteral("Keys"));
    fill(FMappings, QStringLiteral("Mappings"));
    fill(FDefaults, QStringLiteral("Defaults"));
    FHeaderLines = FSpecIni.SectionLines(QStringLiteral("Header"));
}

bool TContactMerger::SortCompoundField() const {
    return FSpecIni.ReadBool(QStringLiteral("Options"), QStringLiteral("Sort Compound Field"), false);
}

void TContactMerger::BuildFieldMap(const QStringList& headers) {
    FSourceFields.clear();
    FColumnMap.clear();
    for (qsizetype i = 0; i < headers.size(); ++i) {
        const QString header = Capitalize(headers[i]);
        const QString column = QString::number(i + 1);
        FSourceFields.Add(header, column);
        const QString mapped = FMappings.Value(header);
        FColumnMap.Add(mapped.isEmpty() ? header : mapped, column);
    }
}

void TContactMerger::BuildFieldMap(TDataSet* source) {
    source->First(); // raises for a closed data set, as any move does
    QStringList headers;
    for (int i = 1; i < source->FieldCount(); ++i)
        headers << source->RowText(0, i);
    BuildFieldMap(headers);
}

QStringList TContactMerger::FieldListLines() const {
    QStringList lines;
    for (const TNameValue& line : FSourceFields)
        lines << line.Name + u'=';
    return lines;
}

bool TContactMerger::ValidateKeys(const QStringList& contactFieldNames) {
    FErrorList.clear();
    for (const TNameValue& key : FKeys) {
        FErrorList << key.Text;
        if (FSourceFields.IndexOfName(key.Name) < 0)
            FErrorList << u'[' + key.Name + QStringLiteral("] is not a valid SOURCE field name.");
        const bool known =
            std::any_of(contactFieldNames.begin(), contactFieldNames.end(),
                        [&](const QString& name) { return equalsIgnoringAsciiCase(name, key.Value); });
        if (!known)
            FErrorList << u'[' + key.Value + QStringLiteral("] is not a valid TARGET fieldname.");
    }
    return !FKeys.isEmpty() && FErrorList.size() == FKeys.size();
}

QString TContactMerger::KeyErrorMessage(const QString& specificationPath,
                                        const QString& specificationCaption) const {
    QString text;
    for (const QString& line : FErrorList)
        text += line + QStringLiteral("\r\n");
    return text + QStringLiteral("\r\rEdit the [Keys] section of the file> \r") + specificationPath +
           QStringLiteral("\r\r***Press the ") + specificationCaption.toUpper() +
           QStringLiteral(" button to modify this file***");
}

QString TContactMerger::SummaryText(const TImportCounts& counts) {
    return QStringLiteral("Import summary:\r\n\r\n%1 existing records updated\r\n%2 new records added\r\n"
                          "%3 records ignored due to missing key data")
        .arg(counts.Updated)
        .arg(counts.Added)
        .arg(counts.Ignored);
}

QString TContactMerger::StoppedText(const EImportStopped& stop) {
    return stop.Message() + QStringLiteral("\r\n\r\nThe rows before it are written, that row is not:\r\n"
                                           "%1 existing records updated\r\n%2 new records added\r\n"
                                           "%3 records ignored due to missing key data")
                                .arg(stop.Counts().Updated)
                                .arg(stop.Counts().Added)
                                .arg(stop.Counts().Ignored);
}

QString TContactMerger::QuoteIfNeeded(const QString& text) {
    if (text.isEmpty() || text.contains(u',') || text.contains(u' '))
        return u'"' + text + u'"';
    return text;
}

QString TContactMerger::StripLeadingZeros(const QString& text) {
    const QString trimmed = TrimText(text);
    qsizetype i = 0;
    while (i < trimmed.size() && trimmed[i] == u'0')
        ++i;
    return trimmed.mid(i);
}

bool TContactMerger::KeyMatches(const QString& fieldText, const QString& key) {
    if (key.isEmpty())
        return false;
    for (qsizetype at = fieldText.indexOf(key); at >= 0; at = fieldText.indexOf(key, at + 1)) {
        bool before = at == 0 || !isLetterOrDigit(fieldText[at - 1]);
        if (!before) {
            qsizetype zeros = at;
            while (zeros > 0 && fieldText[zeros - 1] == u'0')
                --zeros;
            before = zeros < at && (zeros == 0 || !isLetterOrDigit(fieldText[zeros - 1]));
        }
        const qsizetype end = at + key.size();
        const bool after = end == fieldText.size() || !isLetterOrDigit(fieldText[end]);
        if (before && after)
            return true;
    }
    return false;
}

namespace {

const QString kDataVersionSql = QStringLiteral("PRAGMA data_version");

// The contact database's change count as this session sees it: it moves whenever another
// session commits a change, and not for this session's own.
qint64 dataVersion(TnxQuery* query) {
    query->SetSQL({kDataVersionSql});
    query->Open();
    const qint64 version = query->Fields(0)->AsInteger();
    query->Close();
    return version;
}

} // namespace

qint64 TContactMerger::GetMaxIdent(TnxQuery* query) {
    if (query->SQL() != QStringList{kMaxIdentSql})
        query->SetSQL({kMaxIdentSql});
    query->Open();
    const qint64 ident = query->FieldByName(QStringLiteral("MaxIdent"))->AsInteger();
    query->Close();
    return ident;
}

// ---- the import ----------------------------------------------------------------------------

void TContactMerger::RowValues::Reset(int fields) {
    Values.assign(size_t(fields), QVariant());
    Given.assign(size_t(fields), 0);
}

void TContactMerger::RowValues::Set(int field, const QVariant& value) {
    Values[size_t(field)] = value;
    Given[size_t(field)] = 1;
}

const QVariant* TContactMerger::RowValues::Find(int field) const {
    return Given[size_t(field)] ? &Values[size_t(field)] : nullptr;
}

QVector<corvane::db::FieldValue> TContactMerger::RowValues::Written(const std::vector<int>& fields) const {
    QVector<corvane::db::FieldValue> written;
    written.reserve(qsizetype(fields.size()));
    for (const int entry : fields) {
        const int field = entry < 0 ? -1 - entry : entry;
        if (Given[size_t(field)])
            written.append({field, Values[size_t(field)]});
        else if (entry >= 0)
            written.append({field, QVariant()});
    }
    return written;
}

QVector<corvane::db::FieldValue>
TContactMerger::RowValues::Changed(const KnownContact& contact, const TDataSet* read,
                                   const std::vector<int>& readColumn) const {
    // A field that keeps its value is left out of the change, so the table rewrites no index
    // entry for it.
    const auto same = [](const QVariant& a, const QVariant& b) {
        if (a.isNull() || b.isNull())
            return a.isNull() && b.isNull();
        return a.typeId() == b.typeId() && a == b;
    };
    QVector<corvane::db::FieldValue> changed;
    for (size_t i = 0; i < Values.size(); ++i) {
        if (!Given[i])
            continue;
        const int field = int(i);
        if (const QVariant* written = contact.WrittenValue(field)) {
            if (same(*written, Values[i]))
                continue;
        } else if (contact.TableRow >= 0 && readColumn[i] >= 0 &&
                   same(read->RowValue(contact.TableRow, readColumn[i]), Values[i])) {
            continue;
        }
        changed.append({field, Values[i]});
    }
    return changed;
}

QVector<corvane::db::FieldValue> TContactMerger::RowValues::Written() const {
    // In field order, so rows that give the same fields share the engine's statement.
    QVector<corvane::db::FieldValue> written;
    for (size_t i = 0; i < Values.size(); ++i)
        if (Given[i])
            written.append({int(i), Values[i]});
    return written;
}

const QString& TContactMerger::keyText(int contact, int key) const {
    return known_[size_t(contact)].KeyTexts[key];
}

const QVariant* TContactMerger::KnownContact::WrittenValue(int field) const {
    for (const auto& [written, value] : Written)
        if (written == field)
            return &value;
    return nullptr;
}

QString TContactMerger::notesOf(int contact) const {
    const KnownContact& known = known_[size_t(contact)];
    if (const QVariant* notes = known.WrittenValue(notesField_))
        return notes->isNull() ? QString() : notes->toString();
    return known.TableRow < 0 ? QString()
                              : reader_->RowText(known.TableRow, readColumn_[size_t(notesField_)]);
}

void TContactMerger::addToken(const QString& token, int contact) {
    std::vector<int>& rows = tokenIndex_[token];
    if (rows.empty() || rows.back() < contact) {
        rows.push_back(contact);
        return;
    }
    const auto at = std::lower_bound(rows.begin(), rows.end(), contact);
    if (at == rows.end() || *at != contact)
        rows.insert(at, contact);
}

void TContactMerger::indexContact(int contact) {
    // Tokens a contact's field no longer holds stay listed: a match is checked on the text.
    const QString& text = keyText(contact, 0);
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isLetterOrDigit(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && isLetterOrDigit(text[i]))
            ++i;
        addToken(tokenKey(QStringView(text).mid(start, i - start)), contact);
    }
}

void TContactMerger::prepareImport(TDataSet* source, TnxTable* contacts) {
    contacts_ = contacts;
    // The writer needs no row of the table: its filter holds none (SeqNo is the row number).
    writer_ = std::make_unique<TnxTable>();
    writer_->SetName(QStringLiteral("ContactWriter"));
    writer_->SetDatabase(contacts->Database());
    writer_->SetTableName(contacts->TableName());
    writer_->SetFilter(QStringLiteral("SeqNo < 0"));
    writer_->SetFiltered(true);
    writer_->Open();
    TnxTable* table = writer_.get();
    sortCompound_ = SortCompoundField();
    keyColumns_.clear();
    for (const TNameValue& key : FKeys) {
        KeyColumn column;
        column.Target = key.Value;
        column.Column = FSourceFields.Value(key.Name).toInt();
        column.ContactField = table->FieldByName(key.Value)->Index();
        if (column.Column < 1 || column.Column >= source->FieldCount())
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(key.Name));
        keyColumns_.push_back(column);
    }
    targets_.clear();
    for (const TNameValue& line : FColumnMap) {
        ColumnTarget target;
        target.Name = line.Name;
        target.Column = line.Value.toInt();
        target.Field = table->FindField(line.Name);
        target.Skipped = neverWritten(line.Name) || (target.Field && target.Field->ReadOnly());
        targets_.push_back(target);
    }
    identField_ = table->FieldByName(QStringLiteral("Ident"))->Index();
    userTagField_ = table->FieldByName(QStringLiteral("User_Tag"))->Index();
    notesField_ = table->FieldByName(QStringLiteral("Notes"))->Index();
    // A default the field refuses is left out for that line only; the others are the same
    // values for every new contact.
    defaults_.clear();
    for (const TNameValue& line : FDefaults) {
        if (line.Name.isEmpty() || neverWritten(line.Name))
            continue;
        TField* field = table->FindField(line.Name);
        if (!field || field->ReadOnly())
            continue;
        try {
            defaults_.emplace_back(field->Index(), field->Converted(line.Value));
        } catch (const Exception&) {
        }
    }
    // A new contact names every field it may be given; a field left out and NULL are the same
    // but for fields with a default, which are named only when given.
    std::vector<char> mayGive(size_t(table->FieldCount()), 0);
    mayGive[size_t(identField_)] = mayGive[size_t(userTagField_)] = mayGive[size_t(notesField_)] = 1;
    for (const auto& [field, value] : defaults_)
        mayGive[size_t(field)] = 1;
    for (const ColumnTarget& target : targets_)
        if (target.Field && !target.Skipped)
            mayGive[size_t(target.Field->Index())] = 1;
    insertFields_.clear();
    for (int field = 0; field < table->FieldCount(); ++field)
        if (mayGive[size_t(field)])
            insertFields_.push_back(table->FieldDefs()[field].HasDefault ? -1 - field : field);
    // Read of every contact: the key fields, the fields a row may change, and the notes.
    std::vector<char> read(size_t(table->FieldCount()), 0);
    read[size_t(notesField_)] = 1;
    for (const KeyColumn& key : keyColumns_)
        read[size_t(key.ContactField)] = 1;
    for (const ColumnTarget& target : targets_)
        if (target.Field && !target.Skipped)
            read[size_t(target.Field->Index())] = 1;
    QStringList columns{QStringLiteral("SeqNo")};
    readColumn_.assign(size_t(table->FieldCount()), -1);
    for (int field = 0; field < table->FieldCount(); ++field)
        if (read[size_t(field)]) {
            readColumn_[size_t(field)] = int(columns.size());
            columns << table->Fields(field)->FieldName();
        }
    reader_ = std::make_unique<TnxQuery>();
    reader_->SetName(QStringLiteral("ContactReader"));
    reader_->SetDatabase(contacts->Database());
    reader_->SetSQL({QStringLiteral("SELECT %1 FROM %2 ORDER BY SeqNo")
                         .arg(columns.join(QStringLiteral(", ")), contacts->TableName())});
}

void TContactMerger::readContacts() {
    reader_->Close();
    reader_->Open();
    while (reader_->FetchNextBlock()) {
    }
    const int count = reader_->RowsFetched();
    known_.assign(size_t(count), KnownContact());
    tokenIndex_.clear();
    tokenIndex_.reserve(count * 2);
    for (int row = 0; row < count; ++row) {
        KnownContact& contact = known_[size_t(row)];
        contact.Key = reader_->RowValue(row, 0).toLongLong();
        contact.KeyTexts.reserve(qsizetype(keyColumns_.size()));
        for (const KeyColumn& key : keyColumns_)
            contact.KeyTexts << AsciiUpper(reader_->RowText(row, readColumn_[size_t(key.ContactField)]));
        contact.TableRow = row;
        indexContact(row);
    }
}

TContactMerger::TFindResult TContactMerger::FindContact(TDataSet* source, int row, int& contactRow) {
    FKeyMatch.clear();
    for (const KeyColumn& key : keyColumns_) {
        const QString value = TrimText(source->RowText(row, key.Column));
        if (value.isEmpty())
            return frKeyMissing;
        FKeyMatch.Add(key.Target, StripLeadingZeros(AsciiUpper(value)));
    }
    // A key of zeros only is found in no contact.
    for (const TNameValue& match : FKeyMatch)
        if (match.Value.isEmpty())
            return frNotFound;
    const auto matchesAll = [&](int candidate) {
        for (size_t k = 0; k < keyColumns_.size(); ++k)
            if (!KeyMatches(keyText(candidate, int(k)), FKeyMatch[qsizetype(k)].Value))
                return false;
        return true;
    };
    // Every token of the key stands as a whole token in a matching field: the key's rarest
    // token gives the fewest contacts to check.
    const std::vector<int>* candidates = nullptr;
    bool anyToken = false;
    const QString& key = FKeyMatch.front().Value;
    for (qsizetype i = 0; i < key.size();) {
        if (!isLetterOrDigit(key[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < key.size() && isLetterOrDigit(key[i]))
            ++i;
        anyToken = true;
        const auto rows = tokenIndex_.constFind(tokenKey(QStringView(key).mid(start, i - start)));
        if (rows == tokenIndex_.constEnd())
            return frNotFound;
        if (!candidates || rows->size() < candidates->size())
            candidates = &*rows;
    }
    if (!anyToken) {
        // A key without a letter or digit has no token to look up: every contact is checked.
        for (int candidate = 0; candidate < int(known_.size()); ++candidate)
            if (matchesAll(candidate)) {
                contactRow = candidate;
                return frFound;
            }
        return frNotFound;
    }
    for (int candidate : *candidates)
        if (matchesAll(candidate)) {
            contactRow = candidate;
            return frFound;
        }
    return frNotFound;
}

void TContactMerger::UpdateCompound(TDataSet* source, int row, const QString& notes, RowValues& values) {
    // New contacts start from the same notes again and again: their lines are split once.
    if (notes != splitNotes_ || notes.isNull() != splitNotes_.isNull()) {
        splitNotes_ = notes;
        splitLines_ = SplitLines(notes);
    }
    FCompoundLines = splitLines_;
    for (const ColumnTarget& target : targets_) {
        if (target.Skipped)
            continue;
        const QString value = source->RowText(row, target.Column);
        if (target.Field) {
            // One character or none leaves the field as it is.
            if (value.size() > 1)
                values.Set(target.Field->Index(), target.Field->Converted(value));
            continue;
        }
        const QString trimmed = TrimText(value);
        const QString text = trimmed.isEmpty() ? QString() : QuoteIfNeeded(trimmed);
        const qsizetype at = indexOfLineName(FCompoundLines, target.Name);
        if (at < 0)
            FCompoundLines << target.Name + u'=' + text;
        else if (!text.isEmpty())
            FCompoundLines[at] = FCompoundLines[at].left(target.Name.size() + 1) + text;
    }
    if (sortCompound_)
        std::stable_sort(FCompoundLines.begin(), FCompoundLines.end(), lessIgnoringAsciiCase);
    // No line left: NULL, as the table keeps an empty text.
    values.Set(notesField_, FCompoundLines.isEmpty() ? QVariant() : QVariant(JoinLinesCrLf(FCompoundLines)));
}

void TContactMerger::applyDefaults(RowValues& values) const {
    for (const auto& [field, value] : defaults_)
        values.Set(field, value);
}

void TContactMerger::rememberWritten(int contact, const QVector<corvane::db::FieldValue>& written) {
    KnownContact& known = known_[size_t(contact)];
    if (known.Written.empty())
        known.Written.reserve(size_t(written.size()));
    bool firstKeyChanged = false;
    for (const corvane::db::FieldValue& value : written) {
        auto at = std::find_if(known.Written.begin(), known.Written.end(),
                               [&](const auto& kept) { return kept.first == value.Field; });
        if (at == known.Written.end())
            known.Written.emplace_back(value.Field, value.Value);
        else
            at->second = value.Value;
        for (size_t k = 0; k < keyColumns_.size(); ++k) {
            if (keyColumns_[k].ContactField != value.Field)
                continue;
            QString text = AsciiUpper(corvane::db::ValueText(value.Value));
            if (text != known.KeyTexts[qsizetype(k)]) {
                known.KeyTexts[qsizetype(k)] = std::move(text);
                firstKeyChanged = firstKeyChanged || k == 0;
            }
        }
        if (value.Field == identField_ && !value.Value.isNull())
            maxIdent_ = std::max<qint64>(maxIdent_, value.Value.toLongLong());
    }
    if (firstKeyChanged)
        indexContact(contact);
}

bool TContactMerger::openBlock(TnxQuery* maxIdentQuery) {
    contacts_->Database()->StartTransaction();
    blockOpen_ = true;
    // Inside the block's transaction no other session adds or changes a contact until it
    // commits.
    maxIdent_ = std::max(maxIdent_, GetMaxIdent(maxIdentQuery));
    const qint64 version = dataVersion(maxIdentQuery);
    if (version == dataVersion_)
        return false;
    dataVersion_ = version;
    readContacts();
    return true;
}

void TContactMerger::commitBlock() {
    if (!blockOpen_)
        return;
    TnxDatabase* database = contacts_->Database();
    const auto takeKeys = [this](qsizetype from, const QVector<corvane::db::RowKey>& keys) {
        for (qsizetype i = 0; i < keys.size(); ++i)
            known_[size_t(blockRows_[size_t(from + i)].Contact)].Key = keys[i];
    };
    try {
        takeKeys(0, writer_->WriteRows(blockWrites_));
    } catch (const Exception&) {
        // One of the rows failed: the block again, row by row, finds it and keeps the rows
        // before it.
        database->Rollback();
        database->StartTransaction();
        for (qsizetype i = 0; i < blockWrites_.size(); ++i) {
            try {
                takeKeys(i, writer_->WriteRows({blockWrites_[i]}));
            } catch (const Exception&) {
                const QString reason = ExceptionMessage(std::current_exception());
                const PendingWrite failed = blockRows_[size_t(i)];
                database->Commit();
                blockOpen_ = false;
                throw EImportStopped(failed.DataRow, reason, failed.Before);
            }
        }
    }
    database->Commit();
    blockOpen_ = false;
    blockWrites_.clear();
    blockRows_.clear();
    blockBytes_ = 0;
}

namespace {

// About the bytes a row's values take on the way to the engine.
qint64 bytesOf(const QVector<corvane::db::FieldValue>& values) {
    qint64 bytes = 16;
    for (const corvane::db::FieldValue& value : values) {
        bytes += 16;
        if (value.Value.typeId() == QMetaType::QString)
            bytes += 3 * static_cast<const QString*>(value.Value.constData())->size();
        else if (value.Value.typeId() == QMetaType::QByteArray)
            bytes += static_cast<const QByteArray*>(value.Value.constData())->size();
    }
    return bytes;
}

} // namespace

TImportCounts TContactMerger::Import(TDataSet* source, TnxTable* contacts, TnxQuery* maxIdentQuery,
                                     const std::function<void()>& progress) {
    TImportCounts counts;
    source->First(); // posts an edit made in the grid
    const int rows = source->RecordCount();
    contacts->CheckBrowseMode();
    // Closed while the import runs: rows of it not yet fetched would otherwise be read to the
    // end before the import's first statement.
    contacts->Close();
    TnxDatabase* database = contacts->Database();
    // Whatever ends the import leaves no transaction open behind it, and the contact table
    // shows what was written.
    struct Finish {
        TContactMerger* merger;
        TnxDatabase* database;
        TnxTable* contacts;
        ~Finish() {
            merger->blockOpen_ = false;
            merger->blockWrites_.clear();
            merger->blockRows_.clear();
            merger->blockBytes_ = 0;
            try {
                if (database->InTransaction())
                    database->Rollback();
                merger->writer_.reset();
                merger->reader_.reset();
                contacts->Open();
            } catch (...) {
            }
        }
    } finish{this, database, contacts};
    prepareImport(source, contacts);
    // The change count first: a change committed while the contacts are read is then seen
    // when the first block starts, and the contacts read again. It is read inside a transaction,
    // as each block reads it: outside one a query may run on another connection of the session,
    // whose count has nothing to do with the one a block reads, and every first block would
    // read the contacts again.
    database->StartTransaction();
    try {
        dataVersion_ = dataVersion(maxIdentQuery);
    } catch (...) {
        database->Rollback();
        throw;
    }
    database->Rollback();
    readContacts(); // the contacts as they are now, others' changes included
    maxIdent_ = 0;

    const QString headerNotes = FHeaderLines.isEmpty() ? QString() : JoinLinesCrLf(FHeaderLines);
    const int fieldCount = writer_->FieldCount();
    RowValues values;
    for (int row = 1; row < rows; ++row) {
        if (progress)
            progress();
        if (!blockOpen_)
            openBlock(maxIdentQuery);
        const TImportCounts before = counts;
        int contact = -1;
        TFindResult found = FindContact(source, row, contact);
        if (found == frKeyMissing) {
            ++counts.Ignored;
            continue;
        }
        if (found == frFound && known_[size_t(contact)].Key == 0) {
            // Added earlier in this block: the block is written first, so the change can name it.
            commitBlock();
            if (openBlock(maxIdentQuery))
                found = FindContact(source, row, contact);
        }
        try {
            values.Reset(fieldCount);
            if (found == frFound) {
                UpdateCompound(source, row, notesOf(contact), values);
                // Even with nothing to change the row is named: a contact another session
                // locked or deleted stops the import as it would otherwise.
                blockWrites_.append({known_[size_t(contact)].Key,
                                     values.Changed(known_[size_t(contact)], reader_.get(), readColumn_)});
                ++counts.Updated;
            } else {
                values.Set(identField_, qlonglong(maxIdent_ + 1));
                values.Set(userTagField_, true);
                values.Set(notesField_, headerNotes.isEmpty() ? QVariant() : QVariant(headerNotes));
                applyDefaults(values);
                const QVariant* notes = values.Find(notesField_);
                UpdateCompound(source, row, notes->isNull() ? QString() : notes->toString(), values);
                blockWrites_.append({0, values.Written(insertFields_)});
                known_.push_back(
                    KnownContact{0, -1, QStringList(qsizetype(keyColumns_.size()), QString()), {}});
                contact = int(known_.size()) - 1;
                ++counts.Added;
            }
        } catch (...) {
            // The row is not written; the rows before it are (an earlier row of the block that
            // fails to write stops the import there instead).
            const QString reason = ExceptionMessage(std::current_exception());
            commitBlock();
            throw EImportStopped(row, reason, before);
        }
        blockRows_.push_back({row, before, contact});
        rememberWritten(contact, blockWrites_.constLast().Values);
        blockBytes_ += bytesOf(blockWrites_.constLast().Values);
        if (blockWrites_.size() >= BlockRows || blockBytes_ >= BlockBytes)
            commitBlock();
    }
    commitBlock();
    return counts;
}
