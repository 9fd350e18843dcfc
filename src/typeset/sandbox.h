// Where a typesetter's command may reach. A confined command runs under
// bubblewrap in namespaces of its own: no network, its own process tree
// (ended with its parent), no view of other processes' IPC, a minimal /dev
// and an empty /tmp. Of this machine's files it sees only the system's
// programs, libraries and fonts (/usr, /etc/fonts) and its own installation,
// read-only, and one work folder, read-write. Sandbox values are immutable
// and may be shared between threads.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace vitae {

class Sandbox {
 public:
  // This machine's sandbox: bubblewrap when it is on PATH and can make its
  // namespaces here (tried once per process); otherwise one that cannot
  // confine.
  static const Sandbox& machine();
  // One that cannot confine, as on a machine without user namespaces.
  static const Sandbox& none();

  // Whether commands run confined.
  bool confines() const { return !bwrap_.empty(); }

  // The command line that runs the program at `program_path` with `args`
  // in `folder`, confined as above when this sandbox confines; otherwise
  // the program's own command line. The program's installation is its
  // folder, or the folder above it when that is called "bin".
  std::vector<std::string> command(const std::string& program_path,
                                   const std::vector<std::string>& args,
                                   const std::string& folder) const;

 private:
  explicit Sandbox(std::string bwrap) : bwrap_(std::move(bwrap)) {}
  static Sandbox probe();

  std::string bwrap_;  // its path; empty: no confinement
};

// The folder a program at `program_path` is installed in, as command()
// takes it: "/opt/lout/bin/lout" gives "/opt/lout", "/srv/tools/fake" gives
// "/srv/tools". Symbolic links are followed first.
Result<std::string> installationOf(const std::string& program_path);

}  // namespace vitae
