#include "platform/os/SettingsStore.h"

#include "platform/os/DialogService.h"
#include "platform/os/ExceptionHub.h"
#include "platform/os/Exceptions.h"
#include "platform/os/MachineFacts.h"
#include "platform/os/TerminationSignal.h"
#include "platform/os/TextFiles.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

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

std::map<QString, SettingsHive::DamagedHive>& SettingsHive::damagedHives() {
    static std::map<QString, DamagedHive> hives;
    return hives;
}

namespace {
std::mutex damagedMutex;
} // namespace

SettingsHive::Keys SettingsHive::damagedKeys(const QByteArray& bytes, bool opened,
                                             const QString& reason) const {
    {
        std::lock_guard lock(damagedMutex);
        auto it = damagedHives().find(path_);
        if (it != damagedHives().end() && it->second.bytes == bytes && it->second.opened == opened)
            return it->second.keys;
        // New damage (or damage after a file that was repaired meanwhile): the run starts on
        // defaults again.
        damagedHives()[path_] = DamagedHive{bytes, opened, {}};
    }
    QString copy;
    QString copyError;
    if (opened)
        copy = keepDamagedCopy(bytes, &copyError);
    reportUnreadable(reason, copy, copyError);
    return {};
}

void SettingsHive::keepDamagedKeys() const {
    std::lock_guard lock(damagedMutex);
    auto it = damagedHives().find(path_);
    if (it != damagedHives().end() && it->second.bytes == damaged_)
        it->second.keys = keys_;
}

QString SettingsHive::keepDamagedCopy(const QByteArray& bytes, QString* error) const {
    // Every damaged content gets a copy of its own, named after the time it was found; a copy
    // already made of the same content (an earlier run) serves again.
    const QFileInfo info(path_);
    const QDir folder = info.absoluteDir();
    const QString base = info.fileName() + QStringLiteral(".unreadable");
    for (const QString& name : folder.entryList({base + QStringLiteral("*")}, QDir::Files, QDir::Name)) {
        QFile existing(folder.filePath(name));
        if (existing.size() == bytes.size() && existing.open(QIODevice::ReadOnly) &&
            existing.readAll() == bytes)
            return existing.fileName();
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = folder.filePath(base + QLatin1Char('-') + stamp);
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = folder.filePath(base + QLatin1Char('-') + stamp + QLatin1Char('-') + QString::number(n));
    if (!WriteFileAtomically(copy, bytes, true, error))
        return QString();
    return copy;
}

void SettingsHive::reportUnreadable(const QString& reason, const QString& copy,
                                    const QString& copyError) const {
    const QString kept = !copy.isEmpty()       ? QStringLiteral("a copy is kept as \"%1\"").arg(copy)
                         : copyError.isEmpty() ? QStringLiteral("no copy could be made")
                                               : QStringLiteral("no copy could be made (%1)").arg(copyError);
    std::fprintf(stderr, "%s\n",
                 QStringLiteral("Settings file \"%1\" is unreadable (%2); its values are read as empty, the "
                                "file is left as it is and %3.")
                     .arg(path_, reason, kept)
                     .toLocal8Bit()
                     .constData());

    // A windowed program tells its user, once the event loop runs: a settings read can happen
    // anywhere, and a message box there would run a loop of its own in the middle of it.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    QString program = QCoreApplication::applicationName();
    if (program.isEmpty())
        program = QStringLiteral("The program");
    QString text = QStringLiteral("The settings file \"%1\" is damaged and cannot be read (%2).\r\r"
                                  "%3 runs on its default settings and leaves the file as it is: settings "
                                  "changed until %3 ends are not saved.\r\r")
                       .arg(path_, reason, program);
    if (!copy.isEmpty())
        text += QStringLiteral("A copy of the damaged file is kept as \"%1\".\r\r").arg(copy);
    else if (!copyError.isEmpty())
        text += QStringLiteral("No copy of the damaged file could be made: %1\r\r").arg(copyError);
    text += QStringLiteral("To go back to saved settings, repair the file or remove it; the next start then "
                           "makes a new one.");
    QMetaObject::invokeMethod(
        app,
        [text] {
            if (!TerminationRequested())
                GuardedCall([&] { Dialogs().MessageDlg(text, mtWarning, Buttons({mbOK})); });
        },
        Qt::QueuedConnection);
}

[[noreturn]] void SettingsHive::throwLockFailure(int error) const {
    const QString lockPath = path_ + QStringLiteral(".lock");
    if (error == QLockFile::LockFailedError) {
        QLockFile held(lockPath);
        qint64 pid = 0;
        QString host;
        QString program;
        if (held.getLockInfo(&pid, &host, &program) && pid > 0)
            throw ERegistryException(
                QStringLiteral("The settings file \"%1\" is locked by another program (%2, process %3)")
                    .arg(path_, program.isEmpty() ? QStringLiteral("unnamed") : program)
                    .arg(pid));
        throw ERegistryException(
            QStringLiteral("The settings file \"%1\" is locked by another program").arg(path_));
    }
    // The lock file itself cannot be made: find out why by making a file of the same size in
    // the same place (a full disk refuses the writing, not always the creation).
    QString why;
    const QByteArray probe = QFile::encodeName(lockPath + QStringLiteral(".probe-") +
                                               QString::number(QCoreApplication::applicationPid()));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
    } else {
        const QByteArray content(256, 'x');
        if (::write(fd, content.constData(), std::size_t(content.size())) < 0 || ::fsync(fd) != 0)
            why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        ::unlink(probe.constData());
    }
    if (why.isEmpty())
        why = error == QLockFile::PermissionError ? QStringLiteral("permission denied")
                                                  : QStringLiteral("the reason is not known");
    throw ERegistryException(
        QStringLiteral("The lock file \"%1\" of the settings file \"%2\" cannot be created: %3")
            .arg(lockPath, path_, why));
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
    // A damaged file is looked at every time: another store of the process may have written
    // values of this run meanwhile.
    if (everLoaded_ && now == loaded_ && !unreadable_)
        return;
    everLoaded_ = true;
    loaded_ = now;
    keys_.clear();
    unreadable_ = false;
    damaged_.clear();
    // Something else where the file goes (a folder) holds no settings to protect: it reads as
    // empty, and a write fails with the reason.
    if (!now.exists || !QFileInfo(path_).isFile())
        return;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        unreadable_ = true;
        keys_ = damagedKeys({}, false, file.errorString());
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
        damaged_ = bytes;
        keys_ = damagedKeys(bytes, true, reason);
    }
}

template <typename Change> void SettingsHive::modify(Change change) {
    // A file that cannot be read is never written over: the change lives in memory for the
    // rest of the run, and the file stays for the user to repair or remove.
    refresh();
    if (unreadable_) {
        change(keys_);
        keepDamagedKeys();
        return;
    }
    const QString folder = QFileInfo(path_).absolutePath();
    if (!EnsureOwnerOnlyFolder(folder))
        throw ERegistryException(QStringLiteral("Failed to create the settings folder \"%1\"").arg(folder));
    QLockFile lock(path_ + ".lock");
    lock.setStaleLockTime(30000);
    if (!lock.tryLock(lockWaitMs_))
        throwLockFailure(lock.error());
    refresh(); // what other processes wrote since our last look
    change(keys_);
    if (unreadable_) {
        keepDamagedKeys();
        return;
    }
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
    if (path.isEmpty() || KeyExists(path))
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
