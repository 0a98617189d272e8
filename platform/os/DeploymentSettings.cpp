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

void applyFile(DeploymentSettings& s, const IniText& ini, const QString& path) {
    const QString section = DeploymentSettings::SectionName();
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
    if (ini.HasKey(section, "ServerKey")) {
        const QString hex = ini.ReadString(section, "ServerKey");
        const QByteArray key = QByteArray::fromHex(hex.toLatin1());
        if (hex.size() != 64 || key.size() != 32 || key.toHex() != hex.toLatin1().toLower())
            throw EConvertError(
                QStringLiteral("The deployment settings file \"%1\" holds a ServerKey that is "
                               "not 64 hexadecimal digits.")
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
    const QString section = DeploymentSettings::SectionName();
    ini.WriteString(section, "ServerPassword1", RandomPassword());
    ini.WriteString(section, "ServerPassword2", RandomPassword());
    ini.WriteString(section, "ProtectedTablePassword", RandomPassword());
    ini.WriteString(section, "ServerKey", keyHex);
    ini.WriteString(section, "DataFolder", dataFolder);
    QString error;
    const QByteArray text = ("; Deployment settings of this installation, made on first use. Owner-only: it "
                             "holds secrets.\r\n" +
                             ini.ToText())
                                .toUtf8();
    EnsureOwnerOnlyFolder(QFileInfo(path).absolutePath());
    if (!WriteFileAtomically(path, text, true, &error))
        throw EInOutError(
            QStringLiteral("Cannot write the deployment settings file \"%1\": %2").arg(path, error));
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
    return UserDataFolder() + "/Data";
}

QString DeploymentSettings::MachineFilePath() {
    return MachineConfigFolder() + "/deployment.ini";
}

QString DeploymentSettings::UserFilePath() {
    return UserConfigFolder() + "/deployment.ini";
}

DeploymentSettings DeploymentSettings::Load() {
    DeploymentSettings s;
    s.AdminIniFieldName = QStringLiteral("AdminIni");
    s.RemoteAddress = QStringLiteral("127.0.0.1");
    s.SupportEmailAddress = QStringLiteral("support@corvane-systems.example");
    s.SMSDefaultSubject = QStringLiteral("Corvane SMS");

    const QString machinePath = MachineFilePath();
    const QString userPath = UserFilePath();
    bool machineExists = false;
    bool userExists = false;
    const QString machineText = readFileText(machinePath, &machineExists);
    QString userText = readFileText(userPath, &userExists);
    if (!machineExists && !userExists) {
        // Two programs started at once must not make two sets of secrets: the second waits and
        // then reads the file the first one wrote.
        QLockFile lock(userPath + ".lock");
        lock.lock();
        userText = readFileText(userPath, &userExists);
        if (!userExists) {
            createFirstFile(userPath);
            userText = readFileText(userPath, &userExists);
        }
    }
    if (machineExists)
        applyFile(s, IniText::Parse(machineText), machinePath);
    if (userExists)
        applyFile(s, IniText::Parse(userText), userPath);
    return s;
}

void DeploymentSettings::WriteUserValue(const QString& key, const QString& value) {
    const QString path = UserFilePath();
    QLockFile lock(path + ".lock");
    lock.lock();
    bool exists = false;
    IniText ini = IniText::Parse(readFileText(path, &exists));
    ini.WriteString(SectionName(), key, value);
    QString error;
    if (!WriteFileAtomically(path, ini.ToText().toUtf8(), true, &error))
        throw EInOutError(
            QStringLiteral("Cannot write the deployment settings file \"%1\": %2").arg(path, error));
}
