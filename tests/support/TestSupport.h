// Small helpers every test program may use: where the sources and built programs are,
// and files written by the test itself.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>
#include <vector>

class QImage;

/// Test output shows texts as texts, and lists of them as lists of texts, not as their bytes.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace corvane::test {

/// The source tree's root folder.
QString sourceDir();

/// The build tree's root folder.
QString binaryDir();

/// The path of a program built by this project ("corvane-dbserver", "rosterly", ...).
QString programPath(const QString& name);

/// The private home folder of this test process.
QString homeDir();

/// Writes bytes to a file (creating folders), failing the test on error.
void writeFile(const QString& path, const QByteArray& bytes);

/// Reads a whole file, failing the test on error.
QByteArray readFile(const QString& path);

/// A picture encoded as PNG.
QByteArray pngOf(const QImage& image);
/// A small valid PNG whose header claims `width` x `height` pixels: a decompression bomb's first
/// bytes.
QByteArray pngClaiming(quint32 width, quint32 height);

/// Every file and folder below `root` (paths relative to it, each with its size), sorted: what
/// a program made, or did not make.
QStringList TreeOf(const QString& root);

/// How a program run ended.
struct ProgramResult {
    int ExitCode = -1; ///< -1 when it crashed, could not start or had to be killed
    QString Out;
    QString Err;
};

/// Runs a built program with `home` as its private home (HOME, the XDG folders and the machine
/// configuration folder below it, the runtime folder `home`.runtime beside it), `extra` on top of that environment and the variables
/// `unset` removed, and waits for its end (at most 60 s). `home` must exist.
ProgramResult RunProgramInHome(const QString& program, const QStringList& arguments, const QString& home,
                               const QProcessEnvironment& extra = QProcessEnvironment(),
                               const QStringList& unset = {});

/// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freeTcpPort();

/// Runs `body` in `count` child processes started at once (an exception counts as exit code 1)
/// and answers each child's exit code once all have ended, -1 for one that did not exit
/// normally or could not be started.
std::vector<int> ExitCodesOfChildren(int count, const std::function<int()>& body);

} // namespace corvane::test
