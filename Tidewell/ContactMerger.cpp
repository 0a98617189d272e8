#include "Tidewell/ContactMerger.h"

#include "Library/cvStrUtils.h"
#include "platform/db/Database.h"
#include "platform/db/EnxDatabaseError.h"
#include "platform/db/Query.h"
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

qint64 TContactMerger::GetMaxIdent(TnxQuery* query) {
    if (query->SQL() != QStringList{kMaxIdentSql})
        query->SetSQL({kMaxIdentSql});
    query->Open();
    const qint64 ident = query->FieldByName(QStringLiteral("MaxIdent"))->AsInteger();
    query->Close();
    return ident;
}

// ---- the import ----------------------------------------------------------------------------

void TContactMerger::addToken(const QString& token, int contactRow) {
    std::vector<int>& rows = tokenIndex_[token];
    if (rows.empty() || rows.back() < contactRow) {
        rows.push_back(contactRow);
        return;
    }
    const auto at = std::lower_bound(rows.begin(), rows.end(), contactRow);
    if (at == rows.end() || *at != contactRow)
        rows.insert(at, contactRow);
}

void TContactMerger::indexContact(TnxTable* contacts, int contactRow) {
    const QString text = AsciiUpper(contacts->RowText(contactRow, keyColumns_.front().ContactField));
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isLetterOrDigit(text[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < text.size() && isLetterOrDigit(text[i]))
            ++i;
        addToken(tokenKey(QStringView(text).mid(start, i - start)), contactRow);
    }
}

void TContactMerger::prepareImport(TDataSet* source, TnxTable* contacts) {
    sortCompound_ = SortCompoundField();
    keyColumns_.clear();
    for (const TNameValue& key : FKeys) {
        KeyColumn column;
        column.Target = key.Value;
        column.Column = FSourceFields.Value(key.Name).toInt();
        column.ContactField = contacts->FieldByName(key.Value)->Index();
        if (column.Column < 1 || column.Column >= source->FieldCount())
            throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(key.Name));
        keyColumns_.push_back(column);
    }
    targets_.clear();
    for (const TNameValue& line : FColumnMap) {
        ColumnTarget target;
        target.Name = line.Name;
        target.Column = line.Value.toInt();
        target.Field = contacts->FindField(line.Name);
        target.Skipped = neverWritten(line.Name) || (target.Field && target.Field->ReadOnly());
        targets_.push_back(target);
    }
    tokenIndex_.clear();
    const int count = contacts->RecordCount();
    for (int row = 0; row < count; ++row)
        indexContact(contacts, row);
}

TContactMerger::TFindResult TContactMerger::FindContact(TDataSet* source, int row, TnxTable* contacts,
                                                        int& contactRow) {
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
            if (!KeyMatches(AsciiUpper(contacts->RowText(candidate, keyColumns_[k].ContactField)),
                            FKeyMatch[qsizetype(k)].Value))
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
        // A key without a letter or digit has no token to look up: the table is walked.
        const int count = contacts->RecordCount();
        for (int candidate = 0; candidate < count; ++candidate)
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

void TContactMerger::UpdateCompound(TDataSet* source, int row, TnxTable* contacts) {
    TField* notes = contacts->FieldByName(QStringLiteral("Notes"));
    FCompoundLines = SplitLines(notes->AsString());
    for (const ColumnTarget& target : targets_) {
        if (target.Skipped)
            continue;
        const QString value = source->RowText(row, target.Column);
        if (target.Field) {
            // One character or none leaves the field as it is.
            if (value.size() > 1)
                target.Field->SetAsString(value);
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
    if (FCompoundLines.isEmpty())
        notes->Clear();
    else
        notes->SetAsString(JoinLinesCrLf(FCompoundLines));
}

void TContactMerger::applyDefaults(TnxTable* contacts) {
    for (const TNameValue& line : FDefaults) {
        if (line.Name.isEmpty() || neverWritten(line.Name))
            continue;
        TField* field = contacts->FindField(line.Name);
        if (!field || field->ReadOnly())
            continue;
        try {
            field->SetAsString(line.Value);
        } catch (const Exception&) {
            // A default the field refuses is left out for that line only.
        }
    }
}

TImportCounts TContactMerger::Import(TDataSet* source, TnxTable* contacts, TnxQuery* maxIdentQuery,
                                     const std::function<void()>& progress) {
    TImportCounts counts;
    source->First(); // posts an edit made in the grid
    const int rows = source->RecordCount();
    contacts->CheckBrowseMode();
    contacts->Refresh(); // the contacts as they are now, others' changes included
    prepareImport(source, contacts);

    TnxDatabase* database = contacts->Database();
    TField* ident = contacts->FieldByName(QStringLiteral("Ident"));
    TField* userTag = contacts->FieldByName(QStringLiteral("User_Tag"));
    TField* notes = contacts->FieldByName(QStringLiteral("Notes"));
    const QString headerNotes = FHeaderLines.isEmpty() ? QString() : JoinLinesCrLf(FHeaderLines);

    // Rows are committed in blocks; the highest Ident is read once per block and carried on
    // from the contacts this import writes.
    qint64 maxIdent = GetMaxIdent(maxIdentQuery);
    int inBlock = 0;
    database->StartTransaction();
    // Whatever leaves the loop early leaves no transaction open behind it.
    struct OpenBlock {
        TnxDatabase* database;
        ~OpenBlock() {
            try {
                if (database->InTransaction())
                    database->Rollback();
            } catch (...) {
            }
        }
    } openBlock{database};
    for (int row = 1; row < rows; ++row) {
        if (progress)
            progress();
        try {
            int contactRow = -1;
            switch (FindContact(source, row, contacts, contactRow)) {
            case frFound:
                contacts->SetRecNo(contactRow + 1);
                contacts->Edit();
                UpdateCompound(source, row, contacts);
                contacts->Post();
                ++counts.Updated;
                break;
            case frNotFound:
                contacts->Append();
                ident->SetAsInteger(maxIdent + 1);
                userTag->SetAsBoolean(true);
                if (headerNotes.isEmpty())
                    notes->Clear();
                else
                    notes->SetAsString(headerNotes);
                applyDefaults(contacts);
                UpdateCompound(source, row, contacts);
                contacts->Post();
                contactRow = contacts->RecNo() - 1;
                ++counts.Added;
                break;
            case frKeyMissing:
                ++counts.Ignored;
                break;
            }
            if (contactRow >= 0) {
                maxIdent = std::max(maxIdent, ident->AsInteger());
                indexContact(contacts, contactRow);
            }
        } catch (...) {
            const QString reason = ExceptionMessage(std::current_exception());
            contacts->Cancel();
            try {
                database->Commit();
            } catch (...) {
                if (database->InTransaction())
                    database->Rollback();
                throw;
            }
            throw EImportStopped(row, reason, counts);
        }
        if (++inBlock == BlockRows) {
            database->Commit();
            database->StartTransaction();
            maxIdent = std::max(maxIdent, GetMaxIdent(maxIdentQuery));
            inBlock = 0;
        }
    }
    database->Commit();
    return counts;
}
