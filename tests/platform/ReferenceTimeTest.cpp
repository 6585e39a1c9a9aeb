/*
 * Checks that reference time is counted in seconds from the start of 2001 and follows the virtual
 * clock, fractions included.
 */
#include "platform/ns/ReferenceTime.h"

#include <gtest/gtest.h>

#include "tests/support/VirtualClock.h"

namespace {

TEST(ReferenceTimeTest, CountsFrom2001) {
  testsupport::VirtualClock clock;  // 2024-01-01 00:00 UTC
  // 23 years of 365 days plus 5 leap days are 8400 days, times 86400 seconds.
  EXPECT_DOUBLE_EQ(CurrentReferenceTime(), 725760000.0);
  clock.advance(1.5);
  EXPECT_DOUBLE_EQ(CurrentReferenceTime(), 725760001.5);
}

}  // namespace
