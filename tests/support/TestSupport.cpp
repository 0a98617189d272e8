#include "tests/support/TestSupport.h"

#include "CorvaneVersion.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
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

QString homeDir() {
    return QDir::homePath();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

quint16 freeTcpPort() {
    QTcpServer server;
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
    QByteArray png = pngOf(QImage(4, 4, QImage::Format_RGB32));
    const auto put = [&png](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(v >> (24 - 8 * i));
    };
    put(16, width); // IHDR data starts after the signature (8), length (4) and type (4)
    put(20, height);
    put(29, crc32(png.mid(12, 17)));
    return png;
}

std::vector<int> ExitCodesOfChildren(int count, const std::function<int()>& body) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            int rc = 1;
            try {
                rc = body();
            } catch (...) {
                rc = 1;
            }
            std::_Exit(rc);
        }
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
