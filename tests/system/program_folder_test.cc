#include "system/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vitae {
namespace {

// The test program is built into the build folder, beside vitae.
TEST(ProgramFolderTest, IsTheFolderOfTheRunningExecutable) {
  Result<std::string> folder = programFolder();
  ASSERT_TRUE(folder) << folder.error().message();
  EXPECT_EQ(*folder,
            std::filesystem::canonical(VITAE_BINARY).parent_path().string() +
                "/");
}

}  // namespace
}  // namespace vitae
