#include "platform/os/SettingsStore.h"

#include "platform/os/Exceptions.h"
#include "platform/os/MachineFacts.h"
#include "platform/os/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

#include <sys/stat.h>

#include <cstdio>
#include <mutex>
#include <set>

namespace {

const char* const formatName = "corvane-settings";

QString fold(const QString& s) {
    return s.toCaseFolded();
}

const char* kindName(TRegDataType kind) {
    switch (kind) {
    case rdString:
        return "string";
    case rdInteger:
        return "integer";
    case rdBinary:
        return "binary";
    case rdUnknown:
        break;
    }
    return "unknown";
}

} // namespace

SettingsHive::SettingsHive(QString path) : path_(std::move(path)) {}

QString SettingsHive::NormalKey(const QString& key) {
    return key.split(u'\\', Qt::SkipEmptyParts).join(u'\\');
}

SettingsHive::Signature SettingsHive::signatureNow() const {
    Signature s;
    struct stat info {};
    if (::stat(QFile::encodeName(path_).constData(), &info) == 0) {
        s.exists = true;
        s.inode = info.st_ino;
        s.size = info.st_size;
        s.mtimeNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
    return s;
}

void SettingsHive::reportUnreadable(const QByteArray& bytes, const QString& reason) const {
    // One line per file and content in a process, however many stores look at it.
    static std::mutex reportedMutex;
    static std::set<std::pair<QString, QByteArray>> reported;
    {
        std::lock_guard lock(reportedMutex);
        if (!reported.insert({path_, bytes}).second)
            return;
    }
    // Keep what was there: the file is not replaced until a value is written, and even then
    // the copy beside it survives.
    const QString copy = path_ + ".unreadable";
    QFile existing(copy);
    bool same = false;
    if (existing.open(QIODevice::ReadOnly))
        same = existing.readAll() == bytes;
    if (!same)
        WriteFileAtomically(copy, bytes, true);
    std::fprintf(
        stderr, "%s\n",
        QStringLiteral("Settings file \"%1\" is unreadable (%2); its values are read as empty and a copy "
                       "is kept as \"%3\".")
            .arg(path_, reason, copy)
            .toLocal8Bit()
            .constData());
}

SettingsHive::Keys SettingsHive::parse(const QByteArray& bytes, bool* ok, QString* reason) const {
    Keys keys;
    *ok = false;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (doc.isNull()) {
        *reason = QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset);
        return {};
    }
    const QJsonObject root = doc.object();
    if (root.value("format").toString() != formatName || !root.value("keys").isArray()) {
        *reason = QStringLiteral("not a settings file");
        return {};
    }
    for (const QJsonValue& k : root.value("keys").toArray()) {
        const QJsonObject key = k.toObject();
        const QString path = NormalKey(key.value("path").toString());
        Key& entry = keys[fold(path)];
        entry.name = path;
        for (const QJsonValue& v : key.value("values").toArray()) {
            const QJsonObject value = v.toObject();
            const QString type = value.value("type").toString();
            Value item{value.value("name").toString(), {}};
            const QJsonValue data = value.value("data");
            if (type == "string" && data.isString())
                item.value = TSettingsValue::String(data.toString());
            else if (type == "integer" && data.isDouble())
                item.value = TSettingsValue::Integer(qint32(data.toInteger()));
            else if (type == "binary" && data.isString())
                item.value = TSettingsValue::Binary(QByteArray::fromHex(data.toString().toLatin1()));
            else {
                *reason = QStringLiteral("value \"%1\" of key \"%2\" has no valid type").arg(item.name, path);
                return {};
            }
            entry.values.push_back(std::move(item));
        }
    }
    *ok = true;
    return keys;
}

QByteArray SettingsHive::serialise(const Keys& keys) const {
    QJsonArray list;
    for (const auto& [folded, key] : keys) {
        QJsonArray values;
        for (const Value& v : key.values) {
            QJsonObject value{{"name", v.name}, {"type", kindName(v.value.kind)}};
            switch (v.value.kind) {
            case rdString:
                value.insert("data", v.value.text);
                break;
            case rdInteger:
                value.insert("data", v.value.number);
                break;
            case rdBinary:
                value.insert("data", QString::fromLatin1(v.value.bytes.toHex()));
                break;
            case rdUnknown:
                continue;
            }
            values.append(value);
        }
        list.append(QJsonObject{{"path", key.name}, {"values", values}});
    }
    return QJsonDocument(QJsonObject{{"format", formatName}, {"keys", list}}).toJson(QJsonDocument::Indented);
}

void SettingsHive::refresh() {
    const Signature now = signatureNow();
    if (everLoaded_ && now == loaded_)
        return;
    everLoaded_ = true;
    loaded_ = now;
    keys_.clear();
    unreadable_ = false;
    if (!now.exists)
        return;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        unreadable_ = true;
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("Settings file \"%1\" cannot be read (%2); its values are read as empty.")
                         .arg(path_, file.errorString())
                         .toLocal8Bit()
                         .constData());
        return;
    }
    const QByteArray bytes = file.readAll();
    bool ok = false;
    QString reason;
    Keys keys = parse(bytes, &ok, &reason);
    if (ok) {
        keys_ = std::move(keys);
    } else {
        unreadable_ = true;
        reportUnreadable(bytes, reason);
    }
}

template <typename Change> void SettingsHive::modify(Change change) {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!EnsureOwnerOnlyFolder(folder))
        throw ERegistryException(QStringLiteral("Failed to create the settings folder \"%1\"").arg(folder));
    QLockFile lock(path_ + ".lock");
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(30000))
        throw ERegistryException(
            QStringLiteral("The settings file \"%1\" is locked by another program").arg(path_));
    refresh(); // what other processes wrote since our last look
    change(keys_);
    QString error;
    if (!WriteFileAtomically(path_, serialise(keys_), true, &error)) {
        everLoaded_ = false; // memory no longer matches the file
        throw ERegistryException(
            QStringLiteral("Failed to write the settings file \"%1\": %2").arg(path_, error));
    }
    loaded_ = signatureNow();
    unreadable_ = false;
}

bool SettingsHive::KeyExists(const QString& key) {
    refresh();
    const QString folded = fold(NormalKey(key));
    if (folded.isEmpty())
        return true;
    auto it = keys_.lower_bound(folded);
    if (it == keys_.end())
        return false;
    return it->first == folded || it->first.startsWith(folded + u'\\');
}

std::optional<TSettingsValue> SettingsHive::Read(const QString& key, const QString& name) {
    refresh();
    auto it = keys_.find(fold(NormalKey(key)));
    if (it == keys_.end())
        return std::nullopt;
    const QString folded = fold(name);
    for (const Value& v : it->second.values)
        if (fold(v.name) == folded)
            return v.value;
    return std::nullopt;
}

QStringList SettingsHive::ValueNames(const QString& key) {
    refresh();
    QStringList names;
    auto it = keys_.find(fold(NormalKey(key)));
    if (it != keys_.end())
        for (const Value& v : it->second.values)
            names << v.name;
    return names;
}

QStringList SettingsHive::SubKeyNames(const QString& key) {
    refresh();
    const QString base = NormalKey(key);
    const QString prefix = base.isEmpty() ? QString() : fold(base) + u'\\';
    QStringList names;
    QStringList folded;
    for (const auto& [path, entry] : keys_) {
        if (!path.startsWith(prefix) || path.size() == prefix.size())
            continue;
        const QString rest = entry.name.mid(prefix.size());
        const QString child = rest.section(u'\\', 0, 0);
        if (!folded.contains(fold(child))) {
            folded << fold(child);
            names << child;
        }
    }
    return names;
}

void SettingsHive::Write(const QString& key, const QString& name, const TSettingsValue& value) {
    const QString path = NormalKey(key);
    modify([&](Keys& keys) {
        Key& entry = keys[fold(path)];
        if (entry.name.isEmpty())
            entry.name = path;
        for (Value& v : entry.values)
            if (fold(v.name) == fold(name)) {
                v.value = value;
                return;
            }
        entry.values.push_back(Value{name, value});
    });
}

void SettingsHive::CreateKey(const QString& key) {
    const QString path = NormalKey(key);
    // A file that cannot be read stays as it is until a value is written: an empty key alone
    // is not worth replacing it for (writing a value makes its key anyway).
    if (path.isEmpty() || KeyExists(path) || unreadable_)
        return;
    modify([&](Keys& keys) {
        Key& entry = keys[fold(path)];
        if (entry.name.isEmpty())
            entry.name = path;
    });
}

void SettingsHive::DeleteValue(const QString& key, const QString& name) {
    if (!Read(key, name))
        return;
    modify([&](Keys& keys) {
        auto it = keys.find(fold(NormalKey(key)));
        if (it == keys.end())
            return;
        auto& values = it->second.values;
        std::erase_if(values, [&](const Value& v) { return fold(v.name) == fold(name); });
    });
}

void SettingsHive::DeleteKey(const QString& key) {
    if (!KeyExists(key))
        return;
    const QString folded = fold(NormalKey(key));
    modify([&](Keys& keys) {
        std::erase_if(keys, [&](const auto& item) {
            return item.first == folded || item.first.startsWith(folded + u'\\');
        });
    });
}

bool SettingsHive::Writable() const {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QDir(folder).exists() && !EnsureOwnerOnlyFolder(folder))
        return false;
    if (QFileInfo::exists(path_))
        return QFileInfo(path_).isWritable() && QFileInfo(folder).isWritable();
    return QFileInfo(folder).isWritable();
}

QString HivePath(TRootKey root) {
    if (root == HKEY_LOCAL_MACHINE)
        return MachineConfigFolder() + "/registry/machine.settings";
    return UserConfigFolder() + "/registry/user.settings";
}

QString MachineOverlayPath() {
    return UserConfigFolder() + "/registry/machine-overlay.settings";
}
