// The full-screen mode chosen among a display's offers.
#include <gtest/gtest.h>

#include <vector>

#include "core/mode_choice.h"

using namespace platform;

namespace {

// Checks which of a display's offered modes is picked for a fixed request, as an index into the
// offers or -1. Each table row becomes its own parameterized test that passes its offers to
// ChooseOfferedMode.
struct ModeChoiceCase {
  const char* name;
  std::vector<OfferedMode> offered;
  int expected;  // index in `offered`, -1 for none
};

const GraphicsMode kWorms{1024, 768, 32, 60};

// Modes read width, height, bits, refresh rate. In the depth rows the deeper mode has the worse
// rate, so 32 bits at 75 beating 24 at 60 proves that depth is weighed first.
const ModeChoiceCase kCases[] = {
    {"ExactModeAmongOthers", {{800, 600, 32, 60}, {1024, 768, 32, 60}, {1280, 1024, 32, 60}}, 1},
    {"ThirtyTwoBitsBeforeTwentyFour", {{1024, 768, 24, 60}, {1024, 768, 32, 75}}, 1},
    {"TwentyFourBitsBeforeSixteen", {{1024, 768, 16, 60}, {1024, 768, 24, 85}}, 1},
    {"SixteenBitsWhenNothingDeeper", {{1024, 768, 8, 60}, {1024, 768, 16, 70}}, 1},
    {"RefreshNearestSixtyAbove", {{1024, 768, 32, 75}, {1024, 768, 32, 59}}, 1},
    {"RefreshNearestSixtyBelow", {{1024, 768, 32, 85}, {1024, 768, 32, 50}}, 1},
    {"FirstOfferedWinsATie", {{1024, 768, 32, 59}, {1024, 768, 32, 61}}, 0},
    {"SizeMustMatchExactly", {{1024, 769, 32, 60}, {1023, 768, 32, 60}}, -1},
    {"EightBitsOnlyIsNotEnough", {{1024, 768, 8, 60}}, -1},
    {"NothingOffered", {}, -1},
};

class ModeChoiceTest : public ::testing::TestWithParam<ModeChoiceCase> {};

TEST_P(ModeChoiceTest, ChoosesTheDeepestModeOfTheSizeNearestTheRate) {
  const ModeChoiceCase& c = GetParam();
  EXPECT_EQ(ChooseOfferedMode(kWorms, c.offered), c.expected);
}

// The names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Offers, ModeChoiceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
