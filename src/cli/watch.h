// The loop behind -watch: build once, then build again each time the résumé
// file, or a folder of templates of one's own, changes, until Ctrl-C or
// SIGTERM. An editor's save (written in place, or a new file renamed over
// the old) counts once however many events it makes. For the command
// line's main thread.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"

namespace vitae {

// What the loop watches.
struct WatchedFiles {
  std::string resume;                // the résumé file, as the user named it
  std::vector<std::string> folders;  // folders whose every file counts
  std::string output;                // the file each build makes, for the log
};

// What one build did. `said` is what the run has to say beside its output
// (warnings and notes on the input); the loop prints it when it differs from
// what the build before said, so that a note is read once per change.
struct BuildReport {
  Status status;
  std::string said;
};
using Build = std::function<BuildReport()>;

// Builds, then waits for changes and builds again; each build logs one line
// on `log`: the time, what changed, how long the build took and, when it
// failed, its first problem and that the last good output stays. A résumé
// that goes missing is waited for. Returns when SIGINT or SIGTERM arrives
// (success), or fails when the files cannot be watched at all.
Status watchAndBuild(const WatchedFiles& files, const Build& build,
                     std::ostream& log);

// The milliseconds to wait after a change for the rest of an editor's save.
inline constexpr int kSettleMilliseconds = 80;

}  // namespace vitae
