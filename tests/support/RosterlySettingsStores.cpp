#include "tests/support/RosterlySettingsStores.h"

#include "platform/os/SettingsStore.h"

#include <QFile>

namespace corvane::test {

void RosterlySettingsStores::SetUp() {
    QFile::remove(HivePath(HKEY_CURRENT_USER));
    for (TcvRegistry* store : {&user, &machine}) {
        store->SetProductName(QStringLiteral("Rosterly"));
        store->SetDefaultSection(QStringLiteral("Default"));
        ASSERT_TRUE(store->Connect(HKEY_CURRENT_USER));
    }
}

} // namespace corvane::test
