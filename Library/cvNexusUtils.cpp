#include "Library/cvNexusUtils.h"

#include "Util Units/cvAppLog.h"
#include "platform/db/Table.h"
#include "platform/os/Exceptions.h"
#include "platform/os/TextFiles.h"
#include "platform/os/Wait.h"

// ---- TMemIniFile ---------------------------------------------------------------------------

bool TMemIniFile::same(const QString& a, const QString& b) const {
    return a.compare(b, caseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

const TMemIniFile::Section* TMemIniFile::find(const QString& section) const {
    for (const Section& s : sections_)
        if (same(s.name, section))
            return &s;
    return nullptr;
}

TMemIniFile::Section* TMemIniFile::find(const QString& section) {
    return const_cast<Section*>(static_cast<const TMemIniFile*>(this)->find(section));
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident,
                                const QString& defaultValue) const {
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (same(e.name, ident))
                return e.value;
    return defaultValue;
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    Section* s = find(section);
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (Entry& e : s->entries)
        if (same(e.name, ident)) {
            if (e.value != value || !e.hasValue)
                modified_ = true;
            e.value = value;
            e.hasValue = true;
            return;
        }
    s->entries.push_back({ident, value, true});
    modified_ = true;
}

int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const {
    const QString text = ReadString(section, ident, QString()).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool ok = false;
    const int value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.mid(2).toInt(&ok, 16)
                                                                                : text.toInt(&ok);
    return ok ? value : defaultValue;
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, QString::number(value));
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const {
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TMemIniFile::SectionExists(const QString& section) const {
    return find(section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const {
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (same(e.name, ident))
                return true;
    return false;
}

QStringList TMemIniFile::ReadSection(const QString& section) const {
    QStringList keys;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            keys.append(e.name);
    return keys;
}

QStringList TMemIniFile::ReadSections() const {
    QStringList names;
    for (const Section& s : sections_)
        names.append(s.name);
    return names;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const {
    QStringList lines;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            lines.append(e.hasValue ? e.name + QLatin1Char('=') + e.value : e.name);
    return lines;
}

void TMemIniFile::EraseSection(const QString& section) {
    for (auto it = sections_.begin(); it != sections_.end(); ++it)
        if (same(it->name, section)) {
            sections_.erase(it);
            modified_ = true;
            return;
        }
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident) {
    if (Section* s = find(section))
        for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
            if (same(it->name, ident)) {
                s->entries.erase(it);
                modified_ = true;
                return;
            }
}

QStringList TMemIniFile::GetStrings() const {
    QStringList lines;
    for (const Section& s : sections_) {
        lines.append(QLatin1Char('[') + s.name + QLatin1Char(']'));
        for (const Entry& e : s.entries)
            lines.append(e.hasValue ? e.name + QLatin1Char('=') + e.value : e.name);
        lines.append(QString());
    }
    return lines;
}

void TMemIniFile::SetStrings(const QStringList& lines) {
    sections_.clear();
    modified_ = false;
    Section* current = nullptr;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = find(name);
            if (!current) {
                sections_.push_back({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        if (!current)
            continue;
        const int eq = int(line.indexOf(QLatin1Char('=')));
        Entry entry;
        if (eq >= 0) {
            entry.name = line.left(eq).trimmed();
            entry.value = line.mid(eq + 1).trimmed();
        } else {
            entry.name = line;
            entry.hasValue = false;
        }
        bool replaced = false;
        for (Entry& e : current->entries)
            if (same(e.name, entry.name)) {
                e = entry;
                replaced = true;
                break;
            }
        if (!replaced)
            current->entries.push_back(entry);
    }
}

// ---- TNetworkIni ---------------------------------------------------------------------------

TNetworkIni::TNetworkIni(TnxTable* dataset, const QString& fieldName)
    : FDataset(dataset), FFieldName(fieldName) {
    SetCaseSensitive(false);
}

TNetworkIni::~TNetworkIni() = default;

bool TNetworkIni::openWithRetries() {
    // Other clients may hold the table for a moment: try again for a few seconds, handling
    // window messages while waiting. The loop ends once the table is open, even when its row
    // could not be put in edit.
    for (int tries = 0; !FDataset->Active() && tries < MaxTries; ++tries) {
        if (!WaitHandlingEvents(RetryWaitMs))
            break; // the application is closing down
        try {
            FDataset->Open();
            FDataset->Edit();
        } catch (const Exception&) {
            // Tried again after the wait; the answer below says whether the table opened.
        }
    }
    return FDataset->Active();
}

bool TNetworkIni::LoadIniData() {
    FLoaded = false;
    if (!FDataset)
        return false;
    FDataset->SetExclusive(false);
    if (!openWithRetries()) {
        Applog->Add(
            QStringLiteral("NetworkIni"),
            QStringLiteral("Could not open table %1 to read the ini text; the settings were not read.")
                .arg(FDataset->TableName()));
        return false;
    }
    const QString text = FDataset->FieldByName(FFieldName)->AsString();
    FDataset->Close();
    SetStrings(SplitLines(text));
    FLoaded = true;
    return true;
}

bool TNetworkIni::SaveIniData() {
    if (!FDataset)
        return false;
    QString text;
    for (const QString& line : GetStrings())
        text += line + QStringLiteral("\r\n");
    if (!openWithRetries()) {
        Applog->Add(
            QStringLiteral("NetworkIni"),
            QStringLiteral("Could not open table %1 to store the ini text; the settings were not saved.")
                .arg(FDataset->TableName()));
        return false;
    }
    FDataset->FieldByName(FFieldName)->SetAsString(text);
    FDataset->Post();
    FDataset->Close();
    SetModified(false);
    return true;
}
