// The installation's deployment settings: the values that belong to a machine or an office
// rather than to a user's preferences (database passwords, the server key, the data folder of
// this machine's installation, ...). One ini file, machine-wide, with a per-user file whose
// values override the machine's key by key. On a machine with neither file, the first program
// that needs them creates the per-user file with fresh random secrets and a data folder in the
// user's data folder. The secrets here are never to be logged or shown.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// The values of the installation. Text values are never empty unless the Part that uses them
/// allows it (DataFolder: empty when this machine holds no databases; DiscoveryAddresses: empty
/// means every broadcast address of the machine and 127.0.0.1).
struct DeploymentSettings {
    /// The database passwords given to Rosterly's connector, in order (the first also goes to
    /// the CSV import's connector). Read from keys ServerPassword1, ServerPassword2, ...
    QStringList ServerPasswords;
    /// The password of the protected table LabelDesign.
    QString ProtectedTablePassword;
    /// The memo field of table Administration that holds the administration ini.
    QString AdminIniFieldName;
    /// The default address (host name or IP) of the remote server, used by transport R.
    QString RemoteAddress;
    /// Where support mail goes (connection reports).
    QString SupportEmailAddress;
    /// The subject of SMS e-mails whose profile has none.
    QString SMSDefaultSubject;
    /// A PEM file of certificates the office's own mail server is signed with, trusted beside
    /// the system's for the SMS sender's TLS; empty: the system's only.
    QString SMTPTrustedCertificates;
    /// The installation's server key: 32 random bytes shared by the server and its clients.
    QByteArray ServerKey;
    /// The data folder of this machine's installation; empty on a desktop whose databases live
    /// on the server.
    QString DataFolder;
    /// Where discovery queries go; empty means the machine's broadcast addresses and 127.0.0.1.
    QStringList DiscoveryAddresses;

    /// The section of the file that holds the values.
    static QString SectionName() { return QStringLiteral("Deployment"); }
    /// The machine-wide file (MachineConfigFolder()/deployment.ini).
    static QString MachineFilePath();
    /// The per-user file (UserConfigFolder()/deployment.ini).
    static QString UserFilePath();
    /// The data folder a first start gives this desktop's own installation
    /// (UserDataFolder()/Data).
    static QString DefaultDataFolder();

    /// Reads the settings: built-in defaults for the plain values, then the machine file, then
    /// the per-user file. When neither file exists, creates the per-user file first (random
    /// secrets, a data folder in the user's data folder, owner-only permissions).
    /// Throws EInOutError when that file cannot be written and EConvertError when a value is
    /// malformed (a server key that is not 64 hexadecimal digits), naming the file and key.
    static DeploymentSettings Load();

    /// Writes one value into the per-user file (created owner-only when missing), keeping the
    /// file's other values (comments are not kept). Used by the server to store a key it made. Throws
    /// EInOutError.
    static void WriteUserValue(const QString& key, const QString& value);
};

/// A random password of letters and digits (libsodium's generator).
QString RandomPassword(int length = 24);
