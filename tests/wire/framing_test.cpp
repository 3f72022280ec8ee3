#include <gtest/gtest.h>

#include "net/wire/wire.h"

TEST(Framing, HeaderBuilds) { SUCCEED(); }
