#include "tests/support/SampleMainWindow.h"

#include "Rosterly/ProgSplash.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/RosterlyDataModule.h"

#include "Graphics/CorvaneGlyfs/CorvaneGlyfs.h"

#include <QTest>

namespace corvane::test {

void SampleMainWindow::SetUp() {
    StartOnSample();
    if (HasFatalFailure())
        return;
    OpenMainWindow();
}

void SampleMainWindow::TearDown() {
    form.reset();
    sql.reset();
    dm.reset();
    delete cvGlyfs.data();
}

void SampleMainWindow::StartOnSample() {
    TProgramSplash::DisplayTime = 10;
    cvGlyfs = new TcvGlyfs;
    dm = StartSampleDataModule();
    ASSERT_TRUE(dm->FConnected);
    sql = std::make_unique<TnxQuery>();
    sql->SetDatabase(dm->contactDB);
}

void SampleMainWindow::OpenMainWindow(const std::function<void(TContactForm&)>& beforeShow) {
    ASSERT_TRUE(dm && dm->FConnected);
    form = std::make_unique<TContactForm>();
    if (beforeShow)
        beforeShow(*form);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
}

void SampleMainWindow::exec(const QString& text) {
    ExecOn(*sql, text);
}

QVariant SampleMainWindow::scalar(const QString& text) {
    return ScalarOf(*sql, text);
}

QStringList SampleMainWindow::column(const QString& text) {
    return ColumnOf(*sql, text);
}

} // namespace corvane::test
