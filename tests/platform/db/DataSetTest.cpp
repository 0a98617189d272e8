// The data-set behaviours over the same-machine transport (the network transports run the
// same suite in their own test programs).
#include "tests/support/DataSetBehaviours.h"

namespace corvane::test {
INSTANTIATE_TEST_SUITE_P(SameMachine, DataSetBehaviour, ::testing::Values(SameMachineEngine()),
                         EngineFactoryName);
}
