#include "typeset/locate.h"

#include <sys/stat.h>

#include <filesystem>
#include <mutex>

#include "system/process.h"
#include "system/program_folder.h"

namespace vitae {
namespace {

namespace fs = std::filesystem;

// The programs of the typesetters, and how to get one that is missing.
struct Tool {
  std::string_view name;
  // Whether the project carries its own copy (built by setup, installed
  // with the package).
  bool carried;
  // For the others: where it comes from.
  std::string_view elsewhere;
};

constexpr Tool kTools[] = {
    {"typst", true, ""},
    {"lout", true, ""},
    {"ps2pdf", false, "it comes with Ghostscript (apt-get install ghostscript)"},
};

std::mutex test_folder_mutex;
std::string test_folder;  // guarded by test_folder_mutex

std::string lookupFolder() {
  {
    std::lock_guard<std::mutex> lock(test_folder_mutex);
    if (!test_folder.empty()) return test_folder;
  }
  static const Result<std::string> own = programFolder();
  return own ? *own : "";
}

// Where the project's own copy of `name` lives for a program in `folder`,
// and how it gets there.
struct Place {
  std::string folder;
  std::string_view how;
};

Place carriedPlace(const std::string& folder, std::string_view name) {
  fs::path home(folder);
  std::error_code ignored;
  // A build folder links the tools of its source tree; the message names
  // the source tree's own folder, which is where a person looks.
  if (fs::is_directory(home / "tools", ignored)) {
    return {fs::weakly_canonical(home / "tools" / name / "bin", ignored).string(),
            "scripts/setup.sh of the source tree builds it there"};
  }
  return {(home / ".." / "lib" / "vitae" / name / "bin").lexically_normal().string(),
          "reinstalling the vitae package puts it there"};
}

bool isExecutableFile(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

const Tool* findTool(std::string_view name) {
  for (const Tool& tool : kTools) {
    if (tool.name == name) return &tool;
  }
  return nullptr;
}

}  // namespace

Result<std::string> locateTool(std::string_view program) {
  if (Result<std::string> on_path = lookPath(program)) return on_path;
  std::string name(program);
  const Tool* tool = findTool(program);
  if (tool == nullptr || !tool->carried) {
    std::string why = "not found on PATH";
    if (tool != nullptr) why += "; " + std::string(tool->elsewhere);
    return Error(why);
  }
  Place place = carriedPlace(lookupFolder(), program);
  std::string path = (fs::path(place.folder) / name).string();
  if (isExecutableFile(path)) return path;
  return Error("not found on PATH or in " + place.folder + "; " +
               std::string(place.how));
}

void setProgramFolderForTest(std::string folder) {
  std::lock_guard<std::mutex> lock(test_folder_mutex);
  test_folder = std::move(folder);
}

}  // namespace vitae
