/*
 * Helpers shared by test programs: the source and build folders, file reads and writes that fail
 * the running test, a sorted listing of a folder tree, and runs of built programs with a private
 * environment. They also offer a free-port probe, PNG bytes including one whose header claims a
 * chosen size, and a function run in several forked children. The functions keep no shared state,
 * and programPath and RunProgramInHome find programs through binaryDir.
 */
#include "tests/support/TestSupport.h"

#include "CorvaneVersion.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::test {

QString sourceDir() {
    return QStringLiteral(CORVANE_SOURCE_DIR);
}

QString binaryDir() {
    return QStringLiteral(CORVANE_BINARY_DIR);
}

QString programPath(const QString& name) {
    return binaryDir() + "/bin/" + name;
}

QStringList TreeOf(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The root prefix is cut off, so each entry starts with a slash. Root "/t" and a 12-byte
        // file "/t/a/b" give "/a/b 12".
        entries << path.mid(root.size()) + QStringLiteral(" ") + QString::number(QFileInfo(path).size());
    }
    // Sorting makes the list independent of the order the file system returns entries in, so two
    // trees can be compared directly.
    entries.sort();
    return entries;
}

ProgramResult RunProgramInHome(const QString& program, const QStringList& arguments, const QString& home,
                               const QProcessEnvironment& extra, const QStringList& unset) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral(".runtime"));
    environment.insert(QStringLiteral("CORVANE_MACHINE_CONFIG_DIR"), home + QStringLiteral("/etc-corvane"));
    environment.insert(QStringLiteral("CORVANE_LOOPBACK_ONLY"), QStringLiteral("1"));
    // The extra variables come after the defaults so they can override them. The removals come
    // last, so a name in both `extra` and `unset` ends up absent.
    for (const QString& name : extra.keys())
        environment.insert(name, extra.value(name));
    for (const QString& name : unset)
        environment.remove(name);
    // The session's runtime folder exists before any program starts, owner-only, and lies
    // outside the home as /run/user does.
    QDir().mkpath(home + QStringLiteral(".runtime"));
    QFile::setPermissions(home + QStringLiteral(".runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(home);
    process.start(programPath(program), arguments);
    ProgramResult result;
    // A program that does not start within 10 s returns the default result: ExitCode -1 and empty
    // outputs.
    if (!process.waitForStarted(10000))
        return result;
    // Closing standard input gives a program that reads it end of file instead of a wait.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    // A killed or crashed program ends abnormally, so ExitCode stays -1.
    if (process.exitStatus() == QProcess::NormalExit)
        result.ExitCode = process.exitCode();
    result.Out = QString::fromUtf8(process.readAllStandardOutput());
    result.Err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString homeDir() {
    return QDir::homePath();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed open or a short write fails the test and returns from this function at once.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // EXPECT lets the test go on, and a file that cannot be opened reads as empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

quint16 freeTcpPort() {
    QTcpServer server;
    // Port 0 lets the system choose the port, and 0 is returned when listening fails. The server
    // closes on return, so the port can be taken again before the caller binds it.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

namespace {

// This is the CRC-32 that PNG chunks carry (reflected polynomial 0xedb88320, with the register
// inverted before and after), computed bit by bit.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xffffffffu;
    for (char ch : data) {
        crc ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    return ~crc;
}

} // namespace

QByteArray pngClaiming(quint32 width, quint32 height) {
    // A real 4 x 4 PNG supplies a valid signature and IHDR chunk to patch.
    QByteArray png = pngOf(QImage(4, 4, QImage::Format_RGB32));
    // Writes `v` big-endian, as PNG stores integers. For example, 0x00010000 becomes the bytes 00
    // 01 00 00.
    const auto put = [&png](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(v >> (24 - 8 * i));
    };
    put(16, width); // IHDR data starts after the signature (8), length (4) and type (4)
    put(20, height);
    // The IHDR CRC covers the chunk type and its 13 data bytes (offsets 12 to 28, 17 bytes) and
    // sits right after them at 29. It has to be recomputed after the size changes, or decoders
    // reject the chunk.
    put(29, crc32(png.mid(12, 17)));
    return png;
}

std::vector<int> ExitCodesOfChildren(int count, const std::function<int()>& body) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t child = fork();
        // The child runs only `body` and leaves through _Exit, which skips static destructors and
        // atexit handlers of the copied process.
        if (child == 0) {
            int rc = 1;
            try {
                rc = body();
            } catch (...) {
                rc = 1;
            }
            std::_Exit(rc);
        }
        // A failed fork (-1) is kept in the list as well, so there is one entry per child, and it
        // reports -1 below.
        children.push_back(child);
    }
    std::vector<int> codes;
    for (pid_t child : children) {
        int status = 0;
        codes.push_back(
            child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return codes;
}

} // namespace corvane::test
