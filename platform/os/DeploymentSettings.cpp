#include "platform/os/DeploymentSettings.h"

#include "platform/os/Exceptions.h"
#include "platform/os/IniText.h"
#include "platform/os/MachineFacts.h"
#include "platform/os/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

#include <sodium.h>

namespace {

void ensureSodium() {
    if (sodium_init() < 0)
        throw Exception(QStringLiteral("The random number generator could not be started."));
}

QString readFileText(const QString& path, bool* exists) {
    QFile file(path);
    *exists = file.exists();
    if (!*exists)
        return QString();
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot read the deployment settings file \"%1\": %2")
                              .arg(path, file.errorString()));
    return DecodeFileText(file.readAll());
}

// Applies the values one section of a file gives, key by key.
void applySection(DeploymentSettings& s, const IniText& ini, const QString& section, const QString& path) {
    auto take = [&](const char* key, QString& target) {
        if (ini.HasKey(section, key))
            target = ini.ReadString(section, key);
    };
    // Numbered passwords: a file that names any replaces the whole list, so a user file can
    // override the office's passwords without inheriting stray entries.
    QStringList passwords;
    for (int i = 1; ini.HasKey(section, QStringLiteral("ServerPassword%1").arg(i)); ++i)
        passwords << ini.ReadString(section, QStringLiteral("ServerPassword%1").arg(i));
    if (!passwords.isEmpty())
        s.ServerPasswords = passwords;
    take("ProtectedTablePassword", s.ProtectedTablePassword);
    take("AdminIniFieldName", s.AdminIniFieldName);
    take("RemoteAddress", s.RemoteAddress);
    take("SupportEmailAddress", s.SupportEmailAddress);
    take("SMSDefaultSubject", s.SMSDefaultSubject);
    take("SMTPTrustedCertificates", s.SMTPTrustedCertificates);
    take("DataFolder", s.DataFolder);
    if (ini.HasKey(section, "DiscoveryAddresses"))
        s.DiscoveryAddresses = ini.ReadString(section, "DiscoveryAddresses")
                                   .split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    if (ini.HasKey(section, "Port")) {
        // An empty value stands for the default, as an empty DataFolder stands for none.
        const QString text = ini.ReadString(section, "Port").trimmed();
        bool ok = true;
        const uint port = text.isEmpty() ? 16000u : text.toUInt(&ok);
        if (!ok || port < 1 || port > 65535)
            throw EDeploymentSettingsError(
                QStringLiteral("The deployment settings file \"%1\" holds a Port \"%2\" that is not a "
                               "whole number from 1 to 65535. Write the port the server serves (16000 "
                               "unless its administrator chose another).")
                    .arg(path, text));
        s.Port = quint16(port);
    }
    if (ini.HasKey(section, "ServerKey")) {
        const QString hex = ini.ReadString(section, "ServerKey");
        const QByteArray key = QByteArray::fromHex(hex.toLatin1());
        if (hex.size() != 64 || key.size() != 32 || key.toHex() != hex.toLatin1().toLower())
            throw EDeploymentSettingsError(
                QStringLiteral("The deployment settings file \"%1\" holds a ServerKey that is "
                               "not 64 hexadecimal digits. Put back the server's key: the contents "
                               "of server.key in the server's data folder.")
                    .arg(path));
        s.ServerKey = key;
    }
}

void createFirstFile(const QString& path) {
    ensureSodium();
    const QString dataFolder = DeploymentSettings::DefaultDataFolder();
    if (!EnsureOwnerOnlyFolder(dataFolder))
        throw EInOutError(QStringLiteral("Cannot create the data folder \"%1\".").arg(dataFolder));
    unsigned char key[32];
    randombytes_buf(key, sizeof key);
    const QString keyHex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(key), 32).toHex());
    sodium_memzero(key, sizeof key);

    IniText ini;
    const QString section = DeploymentSettings::GeneratedSectionName();
    ini.WriteString(section, "ServerPassword1", RandomPassword());
    ini.WriteString(section, "ServerPassword2", RandomPassword());
    ini.WriteString(section, "ProtectedTablePassword", RandomPassword());
    ini.WriteString(section, "ServerKey", keyHex);
    ini.WriteString(section, "DataFolder", dataFolder);
    QString error;
    const QByteArray text =
        ("; Deployment settings of this desktop, made on first use. Owner-only: it holds secrets.\r\n"
         "; Keep a copy: the databases in DataFolder open only with these values.\r\n"
         "; [Generated] values only fill in what the office's /etc/corvane/deployment.ini leaves "
         "out;\r\n"
         "; values you put under [Deployment] here override that file.\r\n" +
         ini.ToText())
            .toUtf8();
    if (!EnsureOwnerOnlyFolder(QFileInfo(path).absolutePath()) ||
        !WriteFileAtomically(path, text, true, &error))
        throw EInOutError(
            QStringLiteral("Cannot write the deployment settings file \"%1\": %2").arg(path, error));
}

// A per-user file made by an earlier first start kept what it generated under [Deployment];
// it is recognised by the comment that start wrote and read as generated values.
bool madeByOldFirstStart(const QString& text, const IniText& ini) {
    return text.startsWith(QLatin1String("; Deployment settings of this installation, made on first use.")) &&
           ini.Keys(DeploymentSettings::GeneratedSectionName()).isEmpty();
}

// True when the office's file says where this desktop's databases are: on a server (its key
// or address) or in a data folder of its own choosing.
bool namesServerOrFolder(const IniText& ini) {
    const QString section = DeploymentSettings::SectionName();
    for (const char* key : {"DataFolder", "ServerKey", "RemoteAddress", "DiscoveryAddresses"})
        if (ini.HasKey(section, key))
            return true;
    return false;
}

// True when the folder exists and holds anything: databases made with secrets of their own.
bool holdsFiles(const QString& folder) {
    return !QDir(folder)
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                .isEmpty();
}

EDeploymentSettingsError missingOverData(const QString& userPath, const QString& dataFolder) {
    return EDeploymentSettingsError(
        QStringLiteral("The deployment settings file \"%1\" is missing, but the data folder \"%2\" already "
                       "holds databases, which open only with the settings they were made with. Restore "
                       "that file from a backup, or copy it from the computer this data folder came from. "
                       "No new settings were written: new passwords would lock you out of these "
                       "databases.")
            .arg(userPath, dataFolder));
}

DeploymentSettings withDefaults() {
    DeploymentSettings s;
    s.AdminIniFieldName = QStringLiteral("AdminIni");
    s.RemoteAddress = QStringLiteral("127.0.0.1");
    s.SupportEmailAddress = QStringLiteral("support@corvane-systems.example");
    s.SMSDefaultSubject = QStringLiteral("Corvane SMS");
    return s;
}

DeploymentSettings readFiles(const QString& machinePath, bool machineExists, const QString& machineText,
                             const QString& userPath, bool userExists, const QString& userText) {
    DeploymentSettings s = withDefaults();
    const IniText machine = IniText::Parse(machineText);
    const IniText user = IniText::Parse(userText);
    const bool oldFirstStart = userExists && madeByOldFirstStart(userText, user);
    const QString generated =
        oldFirstStart ? DeploymentSettings::SectionName() : DeploymentSettings::GeneratedSectionName();
    if (userExists)
        applySection(s, user, generated, userPath);
    if (machineExists) {
        // A first start's own data folder must not hide the server the office names.
        if (namesServerOrFolder(machine))
            s.DataFolder.clear();
        applySection(s, machine, DeploymentSettings::SectionName(), machinePath);
    }
    if (userExists && !oldFirstStart)
        applySection(s, user, DeploymentSettings::SectionName(), userPath);
    return s;
}

} // namespace

QString RandomPassword(int length) {
    ensureSodium();
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString password;
    for (int i = 0; i < length; ++i)
        password += QChar::fromLatin1(alphabet[randombytes_uniform(sizeof alphabet - 1)]);
    return password;
}

QString DeploymentSettings::DefaultDataFolder() {
    return UserDataFolderPath() + "/Data";
}

QString DeploymentSettings::MachineFilePath() {
    return MachineConfigFolder() + "/deployment.ini";
}

QString DeploymentSettings::UserFilePath() {
    return UserConfigFolderPath() + "/deployment.ini";
}

DeploymentSettings DeploymentSettings::Read() {
    const QString machinePath = MachineFilePath();
    const QString userPath = UserFilePath();
    bool machineExists = false;
    bool userExists = false;
    const QString machineText = readFileText(machinePath, &machineExists);
    const QString userText = readFileText(userPath, &userExists);
    return readFiles(machinePath, machineExists, machineText, userPath, userExists, userText);
}

DeploymentSettings DeploymentSettings::Load() {
    const QString machinePath = MachineFilePath();
    const QString userPath = UserFilePath();
    bool machineExists = false;
    bool userExists = false;
    const QString machineText = readFileText(machinePath, &machineExists);
    QString userText = readFileText(userPath, &userExists);
    if (!machineExists && !userExists) {
        // Databases made with the lost file's secrets: nothing is written, not even a folder.
        const QString dataFolder = DefaultDataFolder();
        if (holdsFiles(dataFolder))
            throw missingOverData(userPath, dataFolder);
        // Two programs started at once must not make two sets of secrets: the second waits and
        // then reads the file the first one wrote.
        UserConfigFolder();
        QLockFile lock(userPath + ".lock");
        lock.lock();
        userText = readFileText(userPath, &userExists);
        if (!userExists) {
            if (holdsFiles(dataFolder))
                throw missingOverData(userPath, dataFolder);
            createFirstFile(userPath);
            userText = readFileText(userPath, &userExists);
        }
    }
    return readFiles(machinePath, machineExists, machineText, userPath, userExists, userText);
}

void DeploymentSettings::WriteUserValue(const QString& key, const QString& value) {
    const QString path = UserFilePath();
    if (!EnsureOwnerOnlyFolder(UserConfigFolderPath()))
        throw EInOutError(QStringLiteral("Cannot create the folder \"%1\".").arg(UserConfigFolderPath()));
    QLockFile lock(path + ".lock");
    lock.lock();
    bool exists = false;
    const QString text = readFileText(path, &exists);
    IniText ini = IniText::Parse(text);
    if (madeByOldFirstStart(text, ini)) {
        // The rewrite loses the comment that marks an earlier first start's values: move them
        // to where this version keeps generated values, so they still give way to the office.
        IniText moved;
        for (const QString& section : ini.Sections()) {
            const bool generated = section.compare(SectionName(), Qt::CaseInsensitive) == 0;
            for (const QString& name : ini.Keys(section))
                moved.WriteString(generated ? GeneratedSectionName() : section, name,
                                  ini.ReadString(section, name));
        }
        ini = moved;
    }
    ini.WriteString(SectionName(), key, value);
    QString error;
    if (!WriteFileAtomically(path, ini.ToText().toUtf8(), true, &error))
        throw EInOutError(
            QStringLiteral("Cannot write the deployment settings file \"%1\": %2").arg(path, error));
}
