/*
 * Builds the bubblewrap command line that shuts a typesetter into its own folder, and finds out
 * whether this machine can run one. probe() makes a trial run with fewer options and keeps the
 * path of bwrap only when that run succeeds; an empty path stands for no confinement. command()
 * then puts bwrap, its options and "--" before the program, or gives the program's own command
 * line. Only the trial is started here: callers run the returned list, whose first element is the
 * program to execute.
 */
#include "typeset/sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "system/errno_text.h"
#include "system/path_names.h"
#include "system/process.h"

namespace vitae {
namespace {

// The added slash keeps "/usrlocal" from counting as under "/usr". Only the text is compared, so
// links and ".." must be resolved beforehand.
bool isUnder(const std::string& path, const std::string& folder) {
  return path == folder || path.rfind(folder + "/", 0) == 0;
}

// The top-level names that merged-/usr systems make links into /usr, as
// this machine has them: a link is made alike, a real folder is shown
// read-only, a missing one is left out.
void addSystemFolders(std::vector<std::string>& argv) {
  argv.insert(argv.end(), {"--ro-bind", "/usr", "/usr"});
  for (const char* name : {"/bin", "/sbin", "/lib", "/lib32", "/lib64"}) {
    struct stat info;
    // lstat() does not follow a link, so a linked /bin is seen as a link and not as the folder it
    // leads to.
    if (::lstat(name, &info) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      char target[PATH_MAX];
      // readlink() writes no terminating zero, so its count gives the length of the target.
      ssize_t n = ::readlink(name, target, sizeof target - 1);
      if (n <= 0) continue;
      argv.insert(argv.end(),
                  {"--symlink", std::string(target, size_t(n)), name});
    } else if (S_ISDIR(info.st_mode)) {
      argv.insert(argv.end(), {"--ro-bind", name, name});
    }
  }
  // Font configuration, for the typesetters that find fonts through it.
  argv.insert(argv.end(),
              {"--ro-bind-try", "/etc/fonts", "/etc/fonts", "--ro-bind-try",
               "/etc/ld.so.cache", "/etc/ld.so.cache"});
}

// The environment inside: none of ours but what changes the output.
void addEnvironment(std::vector<std::string>& argv, const std::string& folder,
                    const std::string& installation) {
  std::string path = "/usr/bin:/bin";
  // An installation in /opt/lout gives "/opt/lout/bin:/usr/bin:/bin"; one under /usr adds nothing.
  if (!isUnder(installation, "/usr")) path = installation + "/bin:" + path;
  argv.insert(argv.end(), {"--clearenv", "--setenv", "PATH", path, "--setenv",
                           "HOME", folder, "--setenv", "TMPDIR", folder});
  // A variable that is unset here stays unset inside, rather than becoming empty.
  for (const char* name : {"SOURCE_DATE_EPOCH", "TZ", "LANG", "LC_ALL"}) {
    if (const char* value = std::getenv(name)) {
      argv.insert(argv.end(), {"--setenv", name, value});
    }
  }
}

std::vector<std::string> bwrapCommand(const std::string& bwrap,
                                      const std::string& installation,
                                      const std::string& folder) {
  std::vector<std::string> argv{
      bwrap,           "--unshare-all", "--die-with-parent",
      "--new-session", "--cap-drop",    "ALL"};
  addSystemFolders(argv);
  argv.insert(argv.end(),
              {"--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp"});
  if (!isUnder(installation, "/usr")) {
    argv.insert(argv.end(), {"--ro-bind", installation, installation});
  }
  // Bubblewrap mounts in the order given. The work folder comes after the empty /tmp, which would
  // otherwise hide a work folder that lies below it.
  argv.insert(argv.end(), {"--bind", folder, folder, "--chdir", folder});
  addEnvironment(argv, folder, installation);
  return argv;
}

}  // namespace

Result<std::string> installationOf(const std::string& program_path) {
  char real[PATH_MAX];
  if (::realpath(program_path.c_str(), real) == nullptr) {
    return Error("realpath " + program_path + ": " + errnoText(errno));
  }
  std::string folder = folderOf(real);
  // "/usr/bin/lout" gives "/usr", which needs no mount of its own.
  if (baseName(folder) == "bin") folder = folderOf(folder);
  return folder;
}

Sandbox Sandbox::probe() {
  Result<std::string> bwrap = lookPath("bwrap");
  if (!bwrap) return Sandbox("");
  // Bubblewrap is installed on machines where it cannot make namespaces
  // too: a run that makes them all tells.
  std::vector<std::string> argv{*bwrap, "--unshare-all", "--die-with-parent"};
  addSystemFolders(argv);
  argv.insert(argv.end(), {"--", "/usr/bin/true"});
  ProcessOptions options;
  options.stderr_mode = StderrMode::Discard;
  options.time_limit = std::chrono::seconds(10);
  ProcessOutput run = runProcess(
      argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), options);
  return Sandbox(run.status ? *bwrap : "");
}

const Sandbox& Sandbox::machine() {
  // The static is initialised once, and threads that arrive during the trial wait for its result.
  static const Sandbox sandbox = probe();
  return sandbox;
}

const Sandbox& Sandbox::none() {
  static const Sandbox sandbox("");
  return sandbox;
}

std::vector<std::string> Sandbox::command(const std::string& program_path,
                                          const std::vector<std::string>& args,
                                          const std::string& folder) const {
  std::vector<std::string> argv;
  if (confines()) {
    Result<std::string> installation = installationOf(program_path);
    // When the installation cannot be resolved, "/usr" stands in for it, so no further folder is
    // shown inside.
    argv = bwrapCommand(bwrap_, installation ? *installation : "/usr", folder);
    // Ends bubblewrap's own options, so that the program's arguments are not read as such.
    argv.push_back("--");
  }
  argv.push_back(program_path);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace vitae
