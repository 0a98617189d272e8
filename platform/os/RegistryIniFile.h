// Access to one key of the settings store as sections of named values, the way the registry
// layer of the component library offers it: a section is a subkey (a backslash in its name
// goes a level deeper), a value is typed (string, integer, binary). Reads of the wrong kind
// raise ERegistryException, except integers, which are read from strings that hold a number.
// On HKEY_LOCAL_MACHINE, values the user cannot write to the machine's file go to a per-user
// overlay that is read first.
#pragma once

#include "platform/os/SettingsStore.h"

#include <memory>

class TRegistryIniFile {
public:
    /// Access to `keyPath` ("Software\Company\Product") below `root`, creating the key.
    TRegistryIniFile(const QString& keyPath, TRootKey root = HKEY_CURRENT_USER);
    ~TRegistryIniFile();
    TRegistryIniFile(const TRegistryIniFile&) = delete;
    TRegistryIniFile& operator=(const TRegistryIniFile&) = delete;

    /// The key this object addresses.
    const QString& FileName() const { return key_; }
    TRootKey RootKey() const { return root_; }

    /// True when the section exists.
    bool SectionExists(const QString& section);
    /// True when the value exists in the section.
    bool ValueExists(const QString& section, const QString& ident);
    /// The kind the value is stored as; rdUnknown when it does not exist.
    TRegDataType GetDataType(const QString& section, const QString& ident);

    /// A string value; `fallback` when missing. Throws ERegistryException for another kind.
    QString ReadString(const QString& section, const QString& ident, const QString& fallback);
    /// An integer value, or a string value converted (`fallback` when no number); `fallback`
    /// when missing. Throws ERegistryException for a binary value.
    qint32 ReadInteger(const QString& section, const QString& ident, qint32 fallback);
    /// A binary value; nothing when missing. Throws ERegistryException for another kind.
    std::optional<QByteArray> ReadBinaryData(const QString& section, const QString& ident);

    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, qint32 value);
    void WriteBinaryData(const QString& section, const QString& ident, const QByteArray& value);

    /// The names of the sections directly below the key.
    QStringList ReadSections();
    /// The names of the values of a section.
    QStringList ReadSection(const QString& section);
    /// Deletes a section with everything in it.
    void EraseSection(const QString& section);
    /// Deletes one value.
    void DeleteKey(const QString& section, const QString& ident);

private:
    QString path(const QString& section) const;
    std::optional<TSettingsValue> read(const QString& section, const QString& ident);
    void write(const QString& section, const QString& ident, const TSettingsValue& value);

    QString key_;
    TRootKey root_;
    std::unique_ptr<SettingsHive> hive_;
    std::unique_ptr<SettingsHive> overlay_; ///< HKEY_LOCAL_MACHINE only
};
