#include "platform/os/MachineFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

QString LocalComputerName() {
    return QSysInfo::machineHostName();
}

QString LocalUserName() {
    // getpwuid_r with a buffer of the size the system recommends; a user missing from the
    // account database (containers) falls back to the environment.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

bool EnsureOwnerOnlyFolder(const QString& path) {
    if (path.isEmpty())
        return false;
    QDir dir(path);
    if (dir.exists())
        return true;
    const QString parent = QFileInfo(dir.absolutePath()).absolutePath();
    if (parent != dir.absolutePath() && !QDir(parent).exists() && !EnsureOwnerOnlyFolder(parent))
        return false;
    const QByteArray native = QFile::encodeName(dir.absolutePath());
    if (::mkdir(native.constData(), 0700) != 0 && !dir.exists())
        return false;
    return true;
}

QString PersonalFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + "/Documents";
    EnsureOwnerOnlyFolder(folder);
    return folder;
}

QString OsVersionText() {
    return QSysInfo::prettyProductName() + ", " + QSysInfo::kernelType() + " " + QSysInfo::kernelVersion() +
           " " + QSysInfo::currentCpuArchitecture();
}

QString ProgramFilePath() {
    // Read from the kernel, so it works before the application object exists (the log
    // objects are made at static initialisation).
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return target;
}

QString ProgramBaseName() {
    return QFileInfo(ProgramFilePath()).completeBaseName();
}

QString UserConfigFolderPath() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + "/.config";
    return base + "/corvane";
}

QString UserConfigFolder() {
    const QString folder = UserConfigFolderPath();
    EnsureOwnerOnlyFolder(folder);
    return folder;
}

QString UserDataFolderPath() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + "/.local/share";
    return base + "/corvane";
}

QString UserDataFolder() {
    const QString folder = UserDataFolderPath();
    EnsureOwnerOnlyFolder(folder);
    return folder;
}

QString MachineConfigFolder() {
    const QString overridden = qEnvironmentVariable("CORVANE_MACHINE_CONFIG_DIR");
    return overridden.isEmpty() ? QStringLiteral("/etc/corvane") : overridden;
}
