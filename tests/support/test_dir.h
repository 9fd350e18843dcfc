// Test helpers: a temporary folder removed with everything in it at the end
// of a test, and environment overrides restored at the end of their scope.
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

// Sets an environment variable for the rest of the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

class ScopedPath : public ScopedEnv {
 public:
  explicit ScopedPath(const std::string& path) : ScopedEnv("PATH", path) {}
};

}  // namespace vitae
