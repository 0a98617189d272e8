#include "tests/support/RecordEditorProcess.h"

#include "platform/db/Table.h"
#include "platform/os/Exceptions.h"
#include "tests/support/DbTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace corvane::test {
namespace {

const char* const folderVariable = "CORVANE_EDITOR_FOLDER";
const char* const answerMark = "@editor ";

void answer(const QString& text) {
    std::cout << answerMark << text.toStdString() << std::endl;
}

} // namespace

// The editor's side: runs only in the process RecordEditorProcess starts.
TEST(RecordEditorChild, DISABLED_EditsOneContactUntilTold) {
    const QString folder = qEnvironmentVariable(folderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as another program's editor";
    try {
        FolderDatabase contactDatabase(folder, QStringLiteral("rlContact"));
        TnxTable contacts;
        contacts.SetDatabase(&contactDatabase.database);
        contacts.SetTableName(QStringLiteral("Contact"));
        contacts.Open();
        if (!contacts.Locate(QStringLiteral("SeqNo"),
                             qEnvironmentVariable("CORVANE_EDITOR_SEQNO").toLongLong())) {
            answer(QStringLiteral("no such contact"));
            return;
        }
        contacts.Edit();
        contacts.FieldByName(QStringLiteral("NOTES"))
            ->SetAsString(qEnvironmentVariable("CORVANE_EDITOR_NOTES"));
        answer(QStringLiteral("editing"));
        std::string command;
        while (std::getline(std::cin, command)) {
            if (command != "post")
                break;
            try {
                contacts.Post();
                answer(QStringLiteral("posted"));
            } catch (const Exception& e) {
                answer(e.Message());
            }
        }
    } catch (const Exception& e) {
        answer(e.Message());
    }
}

RecordEditorProcess::RecordEditorProcess(QString dataFolder, qint64 seqNo, QString notes)
    : folder_(std::move(dataFolder)), seqNo_(seqNo), notes_(std::move(notes)) {}

RecordEditorProcess::~RecordEditorProcess() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->closeWriteChannel(); // the editor ends at the end of its input
        if (!process_->waitForFinished(10000))
            Kill();
    }
}

bool RecordEditorProcess::StartEditing(int timeoutMs) {
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(folderVariable), folder_);
    environment.insert(QStringLiteral("CORVANE_EDITOR_SEQNO"), QString::number(seqNo_));
    environment.insert(QStringLiteral("CORVANE_EDITOR_NOTES"), notes_);
    process_->setProcessEnvironment(environment);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=RecordEditorChild.DISABLED_EditsOneContactUntilTold"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
    if (!process_->waitForStarted(10000)) {
        output_ += QStringLiteral("[the editor did not start: %1]\n").arg(process_->errorString());
        return false;
    }
    return waitForAnswer(timeoutMs) == QLatin1String("editing");
}

QString RecordEditorProcess::Post(int timeoutMs) {
    if (!process_ || process_->state() == QProcess::NotRunning)
        return QStringLiteral("[the editor does not run]");
    process_->write("post\n");
    return waitForAnswer(timeoutMs);
}

void RecordEditorProcess::Kill() {
    if (!process_)
        return;
    process_->kill();
    process_->waitForFinished(10000);
}

QString RecordEditorProcess::waitForAnswer(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype scanned = output_.size();
    while (!deadline.hasExpired()) {
        process_->waitForReadyRead(50);
        output_ += QString::fromUtf8(process_->readAll());
        for (qsizetype mark = output_.indexOf(QLatin1String(answerMark), scanned); mark >= 0;
             mark = output_.indexOf(QLatin1String(answerMark), scanned)) {
            const qsizetype end = output_.indexOf(QLatin1Char('\n'), mark);
            if (end < 0)
                break;
            scanned = end + 1;
            return output_.mid(mark + qsizetype(qstrlen(answerMark)),
                               end - mark - qsizetype(qstrlen(answerMark)));
        }
        if (process_->state() == QProcess::NotRunning) {
            output_ += QString::fromUtf8(process_->readAll());
            return QStringLiteral("[the editor ended]");
        }
    }
    return QStringLiteral("[no answer from the editor]");
}

} // namespace corvane::test
