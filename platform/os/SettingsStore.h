// The settings store behind the registry layer: a typed, hierarchical, case-insensitive store,
// one file per hive. Writes are atomic (a temporary file renamed over the hive) and made under
// a lock after re-reading the file, so two processes writing one hive lose nothing; every read
// first checks whether the file changed, so two stores on one key see each other's writes.
// Files and folders are owner-only. A file that cannot be read is never written over: its
// values read as empty, what the program writes meanwhile lives in memory for the rest of the
// run, a copy of it is kept beside it under a name with the time it was found, and the user is
// told once (a line on stderr and, in a windowed program, a message box).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

/// The root keys a store can hang from.
enum TRootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

/// The kind a value is stored as.
enum TRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

/// One stored value.
struct TSettingsValue {
    TRegDataType kind = rdUnknown;
    QString text;      ///< rdString
    qint32 number = 0; ///< rdInteger
    QByteArray bytes;  ///< rdBinary

    static TSettingsValue String(const QString& s) { return {rdString, s, 0, {}}; }
    static TSettingsValue Integer(qint32 n) { return {rdInteger, {}, n, {}}; }
    static TSettingsValue Binary(const QByteArray& b) { return {rdBinary, {}, 0, b}; }
    bool operator==(const TSettingsValue&) const = default;
};

/// One hive file. Key paths are separated by backslashes; key and value names compare without
/// regard to case and keep the spelling they were first written with.
class SettingsHive {
public:
    /// A hive kept in `path` (the file need not exist).
    explicit SettingsHive(QString path);

    const QString& Path() const { return path_; }

    /// True when the key, or a key below it, exists.
    bool KeyExists(const QString& key);
    /// The value, nothing when the key or value does not exist.
    std::optional<TSettingsValue> Read(const QString& key, const QString& name);
    /// The names of the values of a key, in the order first written.
    QStringList ValueNames(const QString& key);
    /// The names of the keys directly below a key.
    QStringList SubKeyNames(const QString& key);

    /// Writes a value, creating its key. Throws ERegistryException when the file cannot be written.
    void Write(const QString& key, const QString& name, const TSettingsValue& value);
    /// Creates a key (and so its parents) when missing; nothing while the file cannot be read.
    void CreateKey(const QString& key);
    /// Deletes one value; nothing when missing.
    void DeleteValue(const QString& key, const QString& name);
    /// Deletes a key with its values and every key below it.
    void DeleteKey(const QString& key);

    /// True when the hive's folder exists or can be made, and the file can be written there.
    bool Writable() const;

    /// How long a write waits for the lock another program holds on the file (30 s).
    void SetLockWait(int milliseconds) { lockWaitMs_ = milliseconds; }

    /// Normalises a key path: no leading, trailing or doubled backslashes.
    static QString NormalKey(const QString& key);

private:
    struct Value {
        QString name;
        TSettingsValue value;
    };
    struct Key {
        QString name;
        std::vector<Value> values;
    };
    using Keys = std::map<QString, Key>; // by case-folded path
    /// A file of this process that could not be read, and the values written meanwhile.
    struct DamagedHive {
        QByteArray bytes;
        bool opened = true;
        Keys keys;
    };
    static std::map<QString, DamagedHive>& damagedHives();

    struct Signature {
        quint64 inode = 0;
        qint64 size = -1;
        qint64 mtimeNs = 0;
        bool exists = false;
        bool operator==(const Signature&) const = default;
    };

    void refresh();
    Signature signatureNow() const;
    Keys parse(const QByteArray& bytes, bool* ok, QString* reason) const;
    QByteArray serialise(const Keys& keys) const;
    template <typename Change> void modify(Change change);
    /// The keys of this run for a file that cannot be read (shared by every store of the
    /// process on the file); the first look at the file's damage reports it.
    Keys damagedKeys(const QByteArray& bytes, bool opened, const QString& reason) const;
    void keepDamagedKeys() const;
    QString keepDamagedCopy(const QByteArray& bytes, QString* error) const;
    void reportUnreadable(const QString& reason, const QString& copy, const QString& copyError) const;
    [[noreturn]] void throwLockFailure(int error) const;

    QString path_;
    Keys keys_;
    Signature loaded_;
    bool everLoaded_ = false;
    bool unreadable_ = false; ///< the file as last looked at could not be read
    QByteArray damaged_;      ///< what that file held (empty when it could not be opened)
    int lockWaitMs_ = 30000;
};

/// The hive file of a root key: the user's hive in the user's configuration folder, the
/// machine's in the machine configuration folder.
QString HivePath(TRootKey root);
/// Where the user's values of the machine hive go when the user cannot write the machine's file.
QString MachineOverlayPath();
