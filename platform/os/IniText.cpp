#include "platform/os/IniText.h"

#include "platform/os/TextFiles.h"

namespace {

QString folded(const QString& name) {
    return name.toCaseFolded();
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
        if (eq < 0) {
            ini.WriteString(section, line, QString());
            ini.findOrAdd(section).lines << line;
        } else {
            const QString key = line.left(eq).trimmed();
            const QString value = line.mid(eq + 1).trimmed();
            ini.WriteString(section, key, value);
            ini.findOrAdd(section).lines << key + u'=' + value;
        }
    }
    return ini;
}

const IniText::Section* IniText::find(const QString& section) const {
    const auto it = sectionIndex_.constFind(folded(section));
    return it == sectionIndex_.constEnd() ? nullptr : &sections_[*it];
}

IniText::Section& IniText::findOrAdd(const QString& section) {
    const QString key = folded(section);
    const auto it = sectionIndex_.constFind(key);
    if (it != sectionIndex_.constEnd())
        return sections_[*it];
    sectionIndex_.insert(key, sections_.size());
    sections_.push_back(Section{section, {}, {}, {}});
    return sections_.back();
}

const IniText::Entry* IniText::findEntry(const QString& section, const QString& key) const {
    const Section* s = find(section);
    if (!s)
        return nullptr;
    const auto it = s->index.constFind(folded(key));
    return it == s->index.constEnd() ? nullptr : &s->entries[*it];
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
    return findEntry(section, key) != nullptr;
}

QString IniText::ReadString(const QString& section, const QString& key, const QString& fallback) const {
    const Entry* e = findEntry(section, key);
    return e ? e->value : fallback;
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

QStringList IniText::SectionLines(const QString& section) const {
    const Section* s = find(section);
    return s ? s->lines : QStringList();
}

void IniText::WriteString(const QString& section, const QString& key, const QString& value) {
    Section& s = findOrAdd(section);
    const QString folder = folded(key);
    const auto it = s.index.constFind(folder);
    if (it != s.index.constEnd()) {
        s.entries[*it].value = value;
        return;
    }
    s.index.insert(folder, s.entries.size());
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
