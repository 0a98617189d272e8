// The installation's deployment settings: the values that belong to a machine or an office
// rather than to a user's preferences (database passwords, the server key, the data folder of
// this machine's installation, ...). Two ini files, read in this order, a later one winning key
// by key:
//   1. the [Generated] section of the per-user file: what a program made on a first start;
//   2. the office's file, /etc/corvane/deployment.ini ([Deployment]);
//   3. the [Deployment] section of the per-user file: what a person wrote for this user.
// So values a program generated never hide the office's file when one appears later, and a
// data folder made by a first start is dropped as soon as the office's file names a server.
// On a machine with neither file, the first program that needs them creates the per-user file
// with fresh random secrets and a data folder in the user's data folder; it refuses to when
// that data folder already holds databases (their secrets would be lost). The secrets here are
// never to be logged or shown.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/os/Exceptions.h"

/// The deployment settings are damaged (a malformed value) or missing where databases were
/// made with them. The message names the file and says what to restore.
CORVANE_DECLARE_EXCEPTION(EDeploymentSettingsError, EConvertError);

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
    /// The server's TCP and discovery port: the one a server serves and its clients reach when
    /// nothing more particular names another (a user's own Port setting, a command option).
    quint16 Port = 16000;

    /// The section that holds the values a person wrote (the office's file, or the per-user
    /// file's own choices).
    static QString SectionName() { return QStringLiteral("Deployment"); }
    /// The per-user file's section of values a program made on a first start.
    static QString GeneratedSectionName() { return QStringLiteral("Generated"); }
    /// The machine-wide file (MachineConfigFolder()/deployment.ini), the office's.
    static QString MachineFilePath();
    /// The per-user file (~/.config/corvane/deployment.ini); nothing is made by asking.
    static QString UserFilePath();
    /// The data folder a first start gives this desktop's own installation
    /// (~/.local/share/corvane/Data); nothing is made by asking.
    static QString DefaultDataFolder();

    /// Reads the settings in the order above, making nothing: a program that was given its
    /// data folder, or that only needs what exists, reads with this. Throws
    /// EDeploymentSettingsError when a value is malformed (a server key that is not 64
    /// hexadecimal digits, a port that is no number from 1 to 65535), naming the file and key, and
    /// EInOutError when a file cannot be read.
    static DeploymentSettings Read();

    /// As Read(), but on a machine with neither file creates the per-user file first (random
    /// secrets, a data folder in the user's data folder, owner-only permissions). Refuses with
    /// EDeploymentSettingsError, writing nothing, when that data folder already holds files:
    /// they were made with the lost file's secrets, which must be restored instead. Throws
    /// EInOutError when the file cannot be written.
    static DeploymentSettings Load();

    /// Writes one value into the per-user file's [Deployment] section (created owner-only when
    /// missing), keeping the file's other values (comments are not kept): a value set this way
    /// overrides the office's file. Throws EInOutError.
    static void WriteUserValue(const QString& key, const QString& value);
};

/// A random password of letters and digits (libsodium's generator).
QString RandomPassword(int length = 24);
