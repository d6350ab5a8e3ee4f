#include <gtest/gtest.h>

#include "foundation/memory/Memory.h"

TEST(Memory, ZeroSizeGivesNull) { EXPECT_EQ(MemAlloc("Test", 0), nullptr); }
