// Faults in whole online games: a cut connection, a stopped service, a
// client that stops reading.
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

}  // namespace
}  // namespace e2e
