/*
 * Checks in one table that folderOf and baseName cut a path at its last slash: "a/b/" gives "a/b"
 * and an empty name, "/res.lout" keeps "/", no slash gives ".".
 */
#include "system/path_names.h"

#include <gtest/gtest.h>

namespace vitae {
namespace {

TEST(PathNamesTest, SplitsAPathIntoItsFolderAndItsName) {
  struct Case {
    std::string path, folder, name;
  };
  const Case cases[] = {
      {"/tmp/vitae-1/res_1.lout", "/tmp/vitae-1", "res_1.lout"},
      {"/res.lout", "/", "res.lout"},
      {"res.lout", ".", "res.lout"},
      {"a/b/", "a/b", ""},
      {"", ".", ""},
      {"/tmp/café/x.typ", "/tmp/café", "x.typ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(folderOf(c.path), c.folder);
    EXPECT_EQ(baseName(c.path), c.name);
  }
}

}  // namespace
}  // namespace vitae
