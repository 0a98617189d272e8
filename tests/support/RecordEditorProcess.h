// Another desktop program on the same data folder, as a real process: the test program started
// again as a small contact editor. It opens table Contact of rlContact through the same-machine
// transport on the folder, puts one contact in edit with a NOTES value typed and waits; Post()
// stores it, Kill() ends the process without a word (a program that crashed).
//
//   corvane::test::RecordEditorProcess editor(folder, seqNo, "typed in the other window");
//   ASSERT_TRUE(editor.StartEditing()) << editor.Output();   // the contact is in edit there
//   ...                                                       // this process meets its lock
//   EXPECT_EQ(editor.Post(), "posted");
#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace corvane::test {

class RecordEditorProcess {
public:
    RecordEditorProcess(QString dataFolder, qint64 seqNo, QString notes);
    /// Ends the process when it still runs.
    ~RecordEditorProcess();

    /// Starts the process and waits until the contact is in edit there (true) or the editor
    /// failed (false; Output() says why).
    bool StartEditing(int timeoutMs = 60000);
    /// Posts the edit; answers "posted" or the error the editor met.
    QString Post(int timeoutMs = 30000);
    /// SIGKILL and wait: the editor ends with its record still in edit.
    void Kill();
    /// Everything the process wrote so far.
    QString Output() const { return output_; }

private:
    QString waitForAnswer(int timeoutMs);

    QString folder_;
    qint64 seqNo_ = 0;
    QString notes_;
    std::unique_ptr<QProcess> process_;
    QString output_;
};

} // namespace corvane::test
