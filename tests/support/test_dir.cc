/*
 * Gives a test its own temporary folder and temporary environment settings, with constructors that
 * set them up and destructors that undo them. The file helpers build their paths below that
 * folder, so its removal takes their files along.
 */
#include "support/test_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace vitae {

TestDir::TestDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern =
      std::string(base && *base ? base : "/tmp") + "/vitae-test-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TestDir::~TestDir() {
  std::error_code ignored;
  // A test may have taken rights away from the folder; without them its entries could not be
  // removed. Errors go to a code because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TestDir::writeFile(std::string_view name,
                               std::string_view content) const {
  std::string file = path_ + "/" + std::string(name);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return file;
}

std::string TestDir::writeScript(std::string_view name,
                                 std::string_view body) const {
  std::string file = writeFile(name, "#!/bin/sh\n" + std::string(body));
  chmod(file.c_str(), 0755);
  return file;
}

std::string TestDir::listing() const {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator(path_, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  // The order of a directory iteration is unspecified, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += " ";
    joined += name;
  }
  return joined;
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value)
    : name_(std::move(name)) {
  // The old value is copied before setenv, which may invalidate the pointer. had_ tells an unset
  // variable from an empty one.
  if (const char* old = getenv(name_.c_str())) {
    had_ = true;
    old_ = old;
  }
  setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace vitae
