// Facts about the machine, the user and the running program that logs and file names carry:
// computer name, user name, the documents folder, the operating system's version text, and
// the folders where settings and data live.
#pragma once

#include <QString>

/// The machine's host name as the network knows it ("" when it cannot be read).
QString LocalComputerName();

/// The login name of the user running the program (from the account database, else $USER).
QString LocalUserName();

/// The user's documents folder, created (owner-only) when it does not exist yet.
/// Logs and connection reports are written here.
QString PersonalFolder();

/// One line naming the operating system and its kernel, e.g. "Debian GNU/Linux 12 (bookworm),
/// Linux 6.1.0-18-amd64 x86_64".
QString OsVersionText();

/// The running program's file name without folder and extension ("rosterly").
QString ProgramBaseName();

/// The running program's full file name.
QString ProgramFilePath();

/// The folder of this user's settings files ($XDG_CONFIG_HOME/corvane), created owner-only.
QString UserConfigFolder();
/// The same folder's name, without making it (for a program that must not make anything yet).
QString UserConfigFolderPath();

/// The folder of this user's data files ($XDG_DATA_HOME/corvane), created owner-only.
QString UserDataFolder();
/// The same folder's name, without making it.
QString UserDataFolderPath();

/// The machine-wide settings folder: $CORVANE_MACHINE_CONFIG_DIR when set (tests), else
/// /etc/corvane. Not created here: only an administrator makes it.
QString MachineConfigFolder();

/// Creates a folder and its parents when missing; a folder this call creates is owner-only.
/// Returns false when the folder does not exist afterwards.
bool EnsureOwnerOnlyFolder(const QString& path);
