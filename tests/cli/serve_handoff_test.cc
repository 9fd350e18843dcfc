// The split between the one-shot program and the service program: the
// one-shot program links no HTTP layer, and `-b` hands the whole command
// line over to the service program beside it.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_dir.h"
#include "support/test_text.h"

namespace vitae {
namespace {

// The DT_NEEDED entries of an ELF64 file: the shared libraries it loads.
std::vector<std::string> neededLibraries(const std::string& elf) {
  auto header = [&](std::size_t offset, auto& out) {
    if (offset + sizeof out > elf.size())
      throw std::runtime_error("truncated ELF");
    std::memcpy(&out, elf.data() + offset, sizeof out);
  };
  Elf64_Ehdr file;
  header(0, file);
  if (std::memcmp(file.e_ident, ELFMAG, SELFMAG) != 0)
    throw std::runtime_error("not ELF");
  std::vector<Elf64_Shdr> sections(file.e_shnum);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    header(file.e_shoff + i * file.e_shentsize, sections[i]);
  }
  std::vector<std::string> needed;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_DYNAMIC) continue;
    const Elf64_Shdr& strings = sections.at(section.sh_link);
    for (std::size_t at = 0; at + sizeof(Elf64_Dyn) <= section.sh_size;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      header(section.sh_offset + at, entry);
      if (entry.d_tag == DT_NEEDED) {
        needed.emplace_back(elf.c_str() + strings.sh_offset + entry.d_un.d_val);
      }
    }
  }
  return needed;
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args` in `dir`, standard input empty.
Outcome runIn(const TestDir& dir, const std::string& program,
              const std::vector<std::string>& args) {
  std::string command = "cd '" + dir.path() + "' && '" + program + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " </dev/null >stdout 2>stderr";
  int raw = std::system(command.c_str());
  Outcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.out = fileText(dir.path() + "/stdout");
  outcome.err = fileText(dir.path() + "/stderr");
  return outcome;
}

// A copy of the one-shot program alone in a fresh folder.
std::string copyProgram(const TestDir& dir) {
  std::string copy = dir.path() + "/vitae";
  std::filesystem::copy_file(VITAE_BINARY, copy);
  return copy;
}

// The one-shot program loads no library that the service program does
// not load too; by default it is static and loads none at all.
TEST(OneShotProgramTest, LoadsNoLibraryBeyondTheServiceProgramsOwn) {
  std::vector<std::string> service =
      neededLibraries(fileText(VITAE_SERVER_BINARY));
  ASSERT_FALSE(service.empty());  // the service program is linked dynamically
  std::vector<std::string> unexpected;
  for (const std::string& library : neededLibraries(fileText(VITAE_BINARY))) {
    if (std::find(service.begin(), service.end(), library) == service.end()) {
      unexpected.push_back(library);
    }
  }
  EXPECT_EQ(unexpected, std::vector<std::string>{});
}

TEST(OneShotProgramTest, ServerModeRunsTheServiceProgramOnTheSameCommandLine) {
  TestDir dir;
  std::string program = copyProgram(dir);
  dir.writeScript("vitae-server", "printf '[%s]\\n' \"$@\"\n");
  Outcome r = runIn(dir, program,
                    {"-t", "-b", ":1", "-style", "twocol", "my résumé.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[-t]\n[-b]\n[:1]\n[-style]\n[twocol]\n[my résumé.json]\n");
  EXPECT_EQ(r.err, "");
}

TEST(OneShotProgramTest, ServerModeFailsClearlyWithoutTheServiceProgram) {
  TestDir dir;
  std::string program = copyProgram(dir);
  Outcome r = runIn(dir, program, {"-b", "127.0.0.1:0"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "panic: starting the service: exec " + dir.path() +
                       "/vitae-server: no such file or directory\n");
  // A one-shot run needs nothing beside the program.
  Outcome rendered =
      runIn(dir, program,
            {"-m", std::string(VITAE_SOURCE_DIR) + "/examples/resume.json"});
  EXPECT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_EQ(rendered.out.rfind("# Dana Whitfield\n", 0), 0u);
}

}  // namespace
}  // namespace vitae
