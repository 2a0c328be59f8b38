// Bytes held through operator new in this test program: the current amount and the highest
// since the last reset, so a test can see how many copies of a large body an operation keeps.
#pragma once

#include <cstddef>

namespace mofa::test {

// Starts a new measurement: the peak becomes the amount held now.
void resetAllocationPeak();
// The most bytes held at once since the last reset.
size_t allocationPeak();
size_t allocationNow();

}  // namespace mofa::test
