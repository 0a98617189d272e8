#include "tests/support/RosterlyDataModule.h"

#include "platform/os/DeploymentSettings.h"
#include "platform/os/SettingsStore.h"

#include <QFile>

namespace corvane::test {

std::unique_ptr<TdmCR> StartSampleDataModule() {
    QFile::remove(HivePath(HKEY_CURRENT_USER));
    QFile::remove(DeploymentSettings::UserFilePath());
    auto dm = std::make_unique<TdmCR>(nullptr, [](int) { return true; });
    dmCR = dm.get();
    if (dm->FConnected) {
        dm->contactDB->Close();
        dm->contactDB->SetAliasName(QStringLiteral("rlSample"));
    }
    return dm;
}

} // namespace corvane::test
