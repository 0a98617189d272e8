// Sanitizer reports of the programs a test starts (servers, shells, programs under Xvfb): they
// go to files in a folder of the test's own, and the test's main prints them into the test's
// output and fails the test, instead of letting them vanish with the child's captured output.
#pragma once

#include <QString>

namespace corvane::test {

class ChildSanitizerReports {
public:
    /// Points the sanitizer options that child processes inherit at `folder` (created here).
    /// This process read its own options when it started, so its reports stay on its stderr.
    explicit ChildSanitizerReports(const QString& folder);

    /// The reports children have written so far, each headed by its file name; empty when none.
    QString Collected() const;

private:
    QString folder_;
};

} // namespace corvane::test
