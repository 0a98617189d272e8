// The installation as an administrator makes it: `cmake --install` of this build into a scratch
// prefix puts the five programs, the desktop entries with their icons, the server's systemd
// unit and account, and the manual pages in place; the desktop entries pass
// desktop-file-validate and the unit systemd-analyze verify, where those tools exist.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace corvane::test;

namespace {

// Runs a tool to its end (bounded); its exit code, -1 when it did not end normally.
int run(const QString& program, const QStringList& arguments, QString* output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000))
        return -1;
    *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

TEST(Install, AScratchPrefixGetsEveryFileAndTheEntriesAndUnitCheckOut) {
    const QString prefix = homeDir() + "/prefix";
    QString output;
    ASSERT_EQ(run("cmake", {"--install", binaryDir(), "--prefix", prefix}, &output), 0)
        << output.toStdString();

    for (const char* program : {"rosterly", "linkprobe", "tidewell", "corvane-dbserver", "corvane-sql"})
        EXPECT_TRUE(QFileInfo(prefix + "/bin/" + program).isExecutable()) << program;
    for (const char* program : {"rosterly", "linkprobe", "tidewell"}) {
        SCOPED_TRACE(program);
        const QString entry = prefix + "/share/applications/" + program + ".desktop";
        EXPECT_TRUE(QFileInfo::exists(entry));
        for (int size : {24, 48}) {
            const QImage icon(QString("%1/share/icons/hicolor/%2x%2/apps/corvane-%3.png")
                                  .arg(prefix)
                                  .arg(size)
                                  .arg(program));
            EXPECT_EQ(icon.size(), QSize(size, size));
            EXPECT_TRUE(icon.hasAlphaChannel());
            EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "the glyph's fuchsia is transparent";
        }
        const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
        if (!validate.isEmpty()) {
            EXPECT_EQ(run(validate, {entry}, &output), 0) << output.toStdString();
        }
    }

    const QString unit = prefix + "/lib/systemd/system/corvane-dbserver.service";
    const QString text = QString::fromUtf8(readFile(unit));
    EXPECT_TRUE(text.contains("ExecStart=" + prefix + "/bin/corvane-dbserver --data /var/lib/corvane/Data"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("User=corvane"));
    EXPECT_TRUE(text.contains("KillSignal=SIGTERM"));
    EXPECT_TRUE(QFileInfo::exists(prefix + "/lib/sysusers.d/corvane.conf"));
    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (!analyze.isEmpty()) {
        EXPECT_EQ(run(analyze, {"verify", "--man=no", unit}, &output), 0) << output.toStdString();
    }

    EXPECT_TRUE(QFileInfo::exists(prefix + "/share/man/man8/corvane-dbserver.8"));
    EXPECT_TRUE(QFileInfo::exists(prefix + "/share/man/man1/corvane-sql.1"));
    EXPECT_TRUE(QFileInfo::exists(prefix + "/share/doc/corvane/deployment.md"));
}
