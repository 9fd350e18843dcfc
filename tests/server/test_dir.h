// Test helpers: a temporary folder removed with everything in it at the end
// of a test, and a PATH override restored at the end of its scope.
#pragma once

#include <string>
#include <string_view>

namespace vitae {

class TestDir {
 public:
  TestDir();
  ~TestDir();
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  const std::string& path() const { return path_; }

  // Writes `content` to `name` in the folder; returns its full path.
  std::string writeFile(std::string_view name, std::string_view content) const;

  // Writes an executable /bin/sh script `name` with `body`.
  std::string writeScript(std::string_view name, std::string_view body) const;

  // The names of the entries in the folder, sorted ("" joined by " ").
  std::string listing() const;

 private:
  std::string path_;
};

class ScopedPath {
 public:
  explicit ScopedPath(const std::string& path);
  ~ScopedPath();
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace vitae
