/*
 * Checks that the files built into the program are byte for byte those in the source tree. The
 * SHA-256 helper is first tested against known digests, because the script's check relies on it.
 */
#include "server/assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sha256.h"
#include "support/files.h"

namespace vitae {
namespace {

TEST(Sha256Test, MatchesKnownDigests) {
  struct Case {
    std::string input, want;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // Only the start of the input goes into the trace, as one case is a million characters long.
    SCOPED_TRACE(c.input.substr(0, 10));
    EXPECT_EQ(sha256Hex(c.input), c.want);
  }
}

TEST(AssetsTest, HoldsHtmx196) {
  FileTree assets(embeddedAssetFiles());
  Result<std::string_view> script = assets.readFile("htmx.min.js");
  ASSERT_TRUE(script);
  // Size and digest pin one exact script, and the comparison below ties the embedded copy to the
  // source tree. Replacing the script means changing both constants.
  EXPECT_EQ(script->size(), 46044u);
  EXPECT_EQ(sha256Hex(*script),
            "cbb723c305cf6d6315c890909815523588509e2e092a59f8cfc4a885829689d5");
  EXPECT_EQ(*script, fileText(sourcePath("third_party/htmx/htmx.min.js")));
}

TEST(AssetsTest, HoldsThePageAsWritten) {
  FileTree assets(embeddedAssetFiles());
  Result<std::string_view> page = assets.readFile("index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, fileText(sourcePath("src/server/assets/index.html")));
  EXPECT_EQ(page->substr(0, 16), "<!DOCTYPE html>\n");
  EXPECT_EQ(page->back(), '\n');
}

}  // namespace
}  // namespace vitae
