// Rosterly's data module as the window tests start it: on a fresh machine (no settings and no
// deployment file), connected through this machine's own installation without waiting between
// attempts, published as dmCR, with the contact database switched to the sample database.
#pragma once

#include "Rosterly/CRDataModule.h"

#include <memory>

namespace corvane::test {

/// Starts the module as above; the caller checks FConnected (ASSERT_TRUE(dm->FConnected)).
std::unique_ptr<TdmCR> StartSampleDataModule();

} // namespace corvane::test
