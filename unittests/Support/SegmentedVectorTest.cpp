// SPDX-License-Identifier: Apache-2.0
#include <cstdint>
#include <gtest/gtest.h>

#include "vorn/SegmentedVector.h"

namespace {

// Segments of 8: the first grows in place (16 is capped to the segment), the
// later ones are added whole; every element keeps its value across both, and
// an element past the first segment stays where it is as more are added.
TEST(SegmentedVectorTest, KeepsEveryElementAcrossSegments) {
  vorn::SegmentedVector<uint64_t, 3> values;
  EXPECT_TRUE(values.empty());
  for (uint64_t i = 0; i < 12; ++i) values.push_back(i * 7);
  const uint64_t *ninth = &values[9];
  for (uint64_t i = 12; i < 29; ++i) values.push_back(i * 7);
  EXPECT_EQ(&values[9], ninth);
  ASSERT_EQ(values.size(), 29u);
  for (uint64_t i = 0; i < 29; ++i) EXPECT_EQ(values[i], i * 7) << i;
  EXPECT_EQ(values.back(), 28u * 7);
}

// The first segment doubles from a few elements up to a full segment.
TEST(SegmentedVectorTest, FirstSegmentGrowsUpToAWholeOne) {
  vorn::SegmentedVector<uint32_t, 6> values;
  for (uint32_t i = 0; i < 200; ++i) {
    values.push_back(i);
    ASSERT_EQ(values.back(), i);
  }
  for (uint32_t i = 0; i < 200; ++i) EXPECT_EQ(values[i], i) << i;
}

} // namespace
