#include "tests/support/TestSupport.h"

#include "CorvaneVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace corvane::test {

QString sourceDir() { return QStringLiteral(CORVANE_SOURCE_DIR); }

QString binaryDir() { return QStringLiteral(CORVANE_BINARY_DIR); }

QString programPath(const QString& name) { return binaryDir() + "/bin/" + name; }

QString homeDir() { return QDir::homePath(); }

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

} // namespace corvane::test
