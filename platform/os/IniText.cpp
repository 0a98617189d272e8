#include "IniText.h"

#include "TextFiles.h"

namespace {

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniText IniText::Parse(const QString& text) {
    IniText ini;
    QString section;
    for (const QString& raw : SplitLines(text)) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2);
            ini.findOrAdd(section);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            ini.WriteString(section, line, QString());
        else
            ini.WriteString(section, line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return ini;
}

const IniText::Section* IniText::find(const QString& section) const {
    for (const Section& s : sections_)
        if (sameName(s.name, section))
            return &s;
    return nullptr;
}

IniText::Section& IniText::findOrAdd(const QString& section) {
    for (Section& s : sections_)
        if (sameName(s.name, section))
            return s;
    sections_.push_back(Section{section, {}});
    return sections_.back();
}

bool IniText::HasSection(const QString& section) const {
    return find(section) != nullptr;
}

QStringList IniText::Sections() const {
    QStringList names;
    for (const Section& s : sections_)
        names << s.name;
    return names;
}

QStringList IniText::Keys(const QString& section) const {
    QStringList keys;
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            keys << e.key;
    return keys;
}

bool IniText::HasKey(const QString& section, const QString& key) const {
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (sameName(e.key, key))
                return true;
    return false;
}

QString IniText::ReadString(const QString& section, const QString& key, const QString& fallback) const {
    if (const Section* s = find(section))
        for (const Entry& e : s->entries)
            if (sameName(e.key, key))
                return e.value;
    return fallback;
}

int IniText::ReadInteger(const QString& section, const QString& key, int fallback) const {
    bool ok = false;
    const int value = ReadString(section, key).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool IniText::ReadBool(const QString& section, const QString& key, bool fallback) const {
    bool ok = false;
    const int value = ReadString(section, key).trimmed().toInt(&ok);
    return ok ? value != 0 : fallback;
}

void IniText::WriteString(const QString& section, const QString& key, const QString& value) {
    Section& s = findOrAdd(section);
    for (Entry& e : s.entries)
        if (sameName(e.key, key)) {
            e.value = value;
            return;
        }
    s.entries.push_back(Entry{key, value});
}

QString IniText::ToText() const {
    QStringList lines;
    for (const Section& s : sections_) {
        if (!s.name.isEmpty() || !s.entries.empty())
            lines << "[" + s.name + "]";
        for (const Entry& e : s.entries)
            lines << e.key + "=" + e.value;
        lines << QString();
    }
    return JoinLinesCrLf(lines);
}
