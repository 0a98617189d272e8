#include "platform/os/RegistryIniFile.h"

#include "platform/os/Exceptions.h"

namespace {

[[noreturn]] void wrongKind(const QString& ident) {
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(ident));
}

// The machine's settings file below /etc is written only when an administrator asks for it
// (CORVANE_WRITE_MACHINE_SETTINGS=1, which Tidewell's --machine-settings sets); otherwise a
// program's changes to machine settings go to this user's overlay, even when run as root.
bool machineWritesAsked() {
    return qEnvironmentVariable("CORVANE_WRITE_MACHINE_SETTINGS") == QLatin1String("1");
}

} // namespace

TRegistryIniFile::TRegistryIniFile(const QString& keyPath, TRootKey root)
    : key_(SettingsHive::NormalKey(keyPath)), root_(root),
      hive_(std::make_unique<SettingsHive>(HivePath(root))) {
    if (root == HKEY_LOCAL_MACHINE)
        overlay_ = std::make_unique<SettingsHive>(MachineOverlayPath());
    // Creating the key is best effort: a store that cannot be written still reads.
    try {
        if (!hive_->KeyExists(key_)) {
            if ((!overlay_ || machineWritesAsked()) && hive_->Writable())
                hive_->CreateKey(key_);
            else if (overlay_)
                overlay_->CreateKey(key_);
        }
    } catch (const ERegistryException&) {
    }
}

TRegistryIniFile::~TRegistryIniFile() = default;

QString TRegistryIniFile::path(const QString& section) const {
    return section.isEmpty() ? key_ : key_ + u'\\' + section;
}

std::optional<TSettingsValue> TRegistryIniFile::read(const QString& section, const QString& ident) {
    if (overlay_)
        if (auto value = overlay_->Read(path(section), ident))
            return value;
    return hive_->Read(path(section), ident);
}

void TRegistryIniFile::write(const QString& section, const QString& ident, const TSettingsValue& value) {
    if (!overlay_ || (machineWritesAsked() && hive_->Writable())) {
        hive_->Write(path(section), ident, value);
        // The overlay is read first: a value left there would hide the one just written.
        if (overlay_)
            overlay_->DeleteValue(path(section), ident);
        return;
    }
    overlay_->Write(path(section), ident, value);
}

bool TRegistryIniFile::SectionExists(const QString& section) {
    return hive_->KeyExists(path(section)) || (overlay_ && overlay_->KeyExists(path(section)));
}

bool TRegistryIniFile::ValueExists(const QString& section, const QString& ident) {
    return read(section, ident).has_value();
}

TRegDataType TRegistryIniFile::GetDataType(const QString& section, const QString& ident) {
    const auto value = read(section, ident);
    return value ? value->kind : rdUnknown;
}

QString TRegistryIniFile::ReadString(const QString& section, const QString& ident, const QString& fallback) {
    const auto value = read(section, ident);
    if (!value)
        return fallback;
    if (value->kind != rdString)
        wrongKind(ident);
    return value->text;
}

qint32 TRegistryIniFile::ReadInteger(const QString& section, const QString& ident, qint32 fallback) {
    const auto value = read(section, ident);
    if (!value)
        return fallback;
    if (value->kind == rdInteger)
        return value->number;
    if (value->kind == rdString) {
        bool ok = false;
        const qint32 number = value->text.trimmed().toInt(&ok);
        return ok ? number : fallback;
    }
    wrongKind(ident);
}

std::optional<QByteArray> TRegistryIniFile::ReadBinaryData(const QString& section, const QString& ident) {
    const auto value = read(section, ident);
    if (!value)
        return std::nullopt;
    if (value->kind != rdBinary)
        wrongKind(ident);
    return value->bytes;
}

void TRegistryIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    write(section, ident, TSettingsValue::String(value));
}

void TRegistryIniFile::WriteInteger(const QString& section, const QString& ident, qint32 value) {
    write(section, ident, TSettingsValue::Integer(value));
}

void TRegistryIniFile::WriteBinaryData(const QString& section, const QString& ident,
                                       const QByteArray& value) {
    write(section, ident, TSettingsValue::Binary(value));
}

QStringList TRegistryIniFile::ReadSections() {
    QStringList names = hive_->SubKeyNames(key_);
    if (overlay_)
        for (const QString& name : overlay_->SubKeyNames(key_))
            if (!names.contains(name, Qt::CaseInsensitive))
                names << name;
    return names;
}

QStringList TRegistryIniFile::ReadSection(const QString& section) {
    QStringList names = hive_->ValueNames(path(section));
    if (overlay_)
        for (const QString& name : overlay_->ValueNames(path(section)))
            if (!names.contains(name, Qt::CaseInsensitive))
                names << name;
    return names;
}

void TRegistryIniFile::EraseSection(const QString& section) {
    if (hive_->Writable())
        hive_->DeleteKey(path(section));
    if (overlay_)
        overlay_->DeleteKey(path(section));
}

void TRegistryIniFile::DeleteKey(const QString& section, const QString& ident) {
    if (hive_->Writable())
        hive_->DeleteValue(path(section), ident);
    if (overlay_)
        overlay_->DeleteValue(path(section), ident);
}
