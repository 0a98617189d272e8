// Rosterly's two settings stores, the user's and the one treated as the machine's, both on a
// fresh per-user hive in the test's own configuration folder, as the data module connects them.
#pragma once

#include "Library/cvRegistry.h"

#include <gtest/gtest.h>

namespace corvane::test {

class RosterlySettingsStores : public ::testing::Test {
protected:
    /// Removes the per-user hive and connects both stores to it, product "Rosterly", section
    /// "Default".
    void SetUp() override;
    /// The user's store's file, to write a value in a form the stores would not.
    TRegistryIniFile& file() { return *user.RegIniFile(); }

    TcvRegistry user;
    TcvRegistry machine;
};

} // namespace corvane::test
