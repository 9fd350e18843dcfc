/*
 * Covers the checks on input before it is decoded: whether its first byte beyond white space can
 * begin JSON, how a size is written, and the failure for input over the limit. jsonStart() keeps
 * its position in a variable of the caller's, so text that arrives in pieces is not looked through
 * again from the start.
 */
#include "cli/input_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace vitae {
namespace {

TEST(InputLimitsTest, TheFirstByteBesidesWhiteSpaceDecides) {
  using namespace std::string_literals;
  struct Case {
    std::string read;
    JsonStart want;
    std::size_t want_looked;
  };
  // The position stops at the deciding byte and not after it, so "\n  [1]" ends at 3; with white
  // space alone it ends at the length. The s suffix on the zero bytes keeps them in the string,
  // since a plain literal would end at the first.
  const Case cases[] = {
      {"", JsonStart::Undecided, 0},
      {" \t\r\n", JsonStart::Undecided, 4},
      {"{}", JsonStart::Possible, 0},
      {"\n  [1]", JsonStart::Possible, 3},
      {"\"text\"", JsonStart::Possible, 0},
      {"-1", JsonStart::Possible, 0},
      {"7", JsonStart::Possible, 0},
      {"true", JsonStart::Possible, 0},
      {"false", JsonStart::Possible, 0},
      {"null", JsonStart::Possible, 0},
      {"\0\0\0"s, JsonStart::Impossible, 0},
      {"  x", JsonStart::Impossible, 2},
      {"\xef\xbb\xbf{}", JsonStart::Impossible, 0},  // a byte order mark
      {"é", JsonStart::Impossible, 0},
      {"\f{}", JsonStart::Impossible, 0},  // not JSON's white space
      {"}", JsonStart::Impossible, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.read));
    std::size_t looked = 0;
    EXPECT_EQ(jsonStart(c.read, looked), c.want);
    EXPECT_EQ(looked, c.want_looked);
  }
}

TEST(InputLimitsTest, ReadsOnWhereTheLastLookEnded) {
  std::string read = "   ";
  std::size_t looked = 0;
  ASSERT_EQ(jsonStart(read, looked), JsonStart::Undecided);
  EXPECT_EQ(looked, 3u);
  // What was looked at before is not looked at again.
  read = "xxx\n";
  // An x at the start would make the answer Impossible if it were looked at. Looking resumes at
  // index 3, finds the line end and leaves the answer open.
  EXPECT_EQ(jsonStart(read, looked), JsonStart::Undecided);
  EXPECT_EQ(looked, 4u);
  read += "{";
  EXPECT_EQ(jsonStart(read, looked), JsonStart::Possible);
  EXPECT_EQ(looked, 4u);
}

TEST(InputLimitsTest, SizesAreWrittenAsTheOptionTakesThem) {
  // The largest unit that divides the size evenly is used: 1536 is no whole number of KiB and
  // stays plain, and 1GiB plus 1MiB becomes 1025MiB.
  const std::pair<std::size_t, std::string> cases[] = {
      {0, "0"},
      {1000, "1000"},
      {1024, "1KiB"},
      {1536, "1536"},
      {std::size_t{512} << 10, "512KiB"},
      {kDefaultMaxInput, "64MiB"},
      {std::size_t{3} << 30, "3GiB"},
      {(std::size_t{1} << 30) + (std::size_t{1} << 20), "1025MiB"},
  };
  for (const auto& [bytes, want] : cases) {
    EXPECT_EQ(sizeText(bytes), want);
  }
}

TEST(InputLimitsTest, TheFailureNamesTheInputAndTheOption) {
  EXPECT_EQ(inputTooLarge("big.json", std::size_t{64} << 20).message(),
            "read big.json: larger than the limit of 64MiB (-max-input)");
}

}  // namespace
}  // namespace vitae
