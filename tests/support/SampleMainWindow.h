// Rosterly's main window on the sample database, as the window tests start it: the splash kept
// short, the glyph module, the data module on the sample database (StartSampleDataModule), a
// query `sql` on the contact database for the test's own statements, and the main window, shown
// and exposed. A fixture that must prepare something before the window opens overrides SetUp:
// StartOnSample(), its own preparation, then OpenMainWindow().
#pragma once

#include "Rosterly/CRDataModule.h"
#include "Rosterly/ContactMainForm_Arra.h"

#include "platform/db/Query.h"
#include "platform/os/DialogService.h"

#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvane::test {

class SampleMainWindow : public ::testing::Test {
protected:
    /// StartOnSample, then OpenMainWindow.
    void SetUp() override;
    /// Frees the main window, the query, the data module and the glyph module, in that order.
    void TearDown() override;

    /// Everything but the window: the glyph module, the data module on the sample database and
    /// `sql` on its contact database.
    void StartOnSample();
    /// Makes the main window, lets `beforeShow` set it up, shows it and waits until it is
    /// exposed.
    void OpenMainWindow(const std::function<void(TContactForm&)>& beforeShow = {});

    /// The test's own statements on the contact database.
    void exec(const QString& text);
    QVariant scalar(const QString& text);
    QStringList column(const QString& text);

    DialogRecorder dialogs;
    std::unique_ptr<TdmCR> dm;
    std::unique_ptr<TnxQuery> sql;
    std::unique_ptr<TContactForm> form;
};

} // namespace corvane::test
