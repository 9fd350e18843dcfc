#include "cli/watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <set>

#include "cli/interrupts.h"
#include "system/errno_text.h"

namespace vitae {
namespace {

// One watched folder: every name in it counts, or only `only`.
struct FolderWatch {
  int descriptor = -1;
  std::string folder;  // as the user would write it, "" for the current one
  std::string only;
};

std::string parentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Editors' swap and backup files are not part of a style.
bool isScratchName(const std::string& name) {
  return name.empty() || name.front() == '.' || name.back() == '~' ||
         name.front() == '#';
}

bool exists(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0;
}

std::string clockTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// "a", "a and b", "a, b and c"
std::string listed(const std::set<std::string>& names) {
  std::string text;
  std::size_t i = 0;
  for (const std::string& name : names) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += name;
    ++i;
  }
  return text;
}

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

class Watcher {
 public:
  ~Watcher() {
    if (fd_ >= 0) ::close(fd_);
  }

  Status open(const WatchedFiles& files) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return Error("watching: inotify: " + errnoText(errno));
    // The folder is watched rather than the file, so that a file renamed
    // over the résumé, or the résumé made again, is seen.
    if (Status added = add(parentOf(files.resume), nameOf(files.resume));
        !added) {
      return added;
    }
    // A résumé that is a link: its target's folder too.
    char real[PATH_MAX];
    if (::realpath(files.resume.c_str(), real) != nullptr &&
        parentOf(real) != parentOf(files.resume)) {
      if (Status added = add(parentOf(real), nameOf(real)); !added) {
        return added;
      }
    }
    for (const std::string& folder : files.folders) {
      if (Status added = add(folder, ""); !added) return added;
    }
    return {};
  }

  // Waits up to `milliseconds` (-1: until a signal) for events and adds the
  // names of the files they touch to `changed`. Returns whether any came.
  bool wait(int milliseconds, std::set<std::string>& changed) {
    pollfd watched{fd_, POLLIN, 0};
    if (::poll(&watched, 1, milliseconds) <= 0) return false;
    bool any = false;
    alignas(inotify_event) char buffer[16 * 1024];
    while (true) {
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        if (event->mask & IN_Q_OVERFLOW) {
          changed.insert(overflow_name_);
          any = true;
          continue;
        }
        std::string name = event->len > 0 ? event->name : "";
        for (const FolderWatch& watch : watches_) {
          if (watch.descriptor != event->wd) continue;
          if (watch.only.empty() ? isScratchName(name) : name != watch.only) {
            continue;
          }
          changed.insert(watch.only.empty() ? joined(watch.folder, name)
                                            : overflow_name_);
          any = true;
        }
      }
    }
    return any;
  }

  // The name that stands for the résumé in the log.
  void nameResume(std::string name) { overflow_name_ = std::move(name); }

 private:
  Status add(const std::string& folder, const std::string& only) {
    std::string path = folder.empty() ? "." : folder;
    int descriptor = ::inotify_add_watch(
        fd_, path.c_str(),
        IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
            IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR);
    if (descriptor < 0) {
      return Error("watching " + path + ": " + errnoText(errno));
    }
    watches_.push_back({descriptor, folder, only});
    return {};
  }

  int fd_ = -1;
  std::vector<FolderWatch> watches_;
  std::string overflow_name_;
};

}  // namespace

Status watchAndBuild(const WatchedFiles& files, const Build& build,
                     std::ostream& log) {
  InterruptCatcher interrupts;
  Watcher watcher;
  if (Status opened = watcher.open(files); !opened) return opened;
  watcher.nameResume(nameOf(files.resume));
  std::string said_before;
  auto buildAndLog = [&](const std::string& cause) {
    auto started = std::chrono::steady_clock::now();
    BuildReport report = build();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - started)
                    .count();
    std::string line = clockTime() + " " + cause;
    if (report.status) {
      line += "built " + files.output + " in " + std::to_string(took) + " ms";
    } else {
      line += "failed in " + std::to_string(took) + " ms";
      if (exists(files.output)) line += ", " + files.output + " kept as it was";
      line += ": " + firstLine(report.status.error().message());
    }
    log << line << "\n";
    // A failed build says nothing new of the input: what the last good one
    // said still stands.
    if (report.status && report.said != said_before) {
      log << report.said;
      said_before = report.said;
    }
    log.flush();
  };

  buildAndLog("");
  bool missing = false;
  while (!interrupts.interrupted()) {
    std::set<std::string> changed;
    // A signal ends the wait early; the time-out only bounds the moment
    // between looking at the flag and starting to wait.
    if (!watcher.wait(250, changed)) continue;
    while (watcher.wait(kSettleMilliseconds, changed)) {
    }
    if (interrupts.interrupted()) break;
    if (!exists(files.resume)) {
      if (!missing) {
        log << clockTime() << " " << files.resume
            << " is missing: waiting for it\n";
        log.flush();
      }
      missing = true;
      continue;
    }
    missing = false;
    buildAndLog(listed(changed) + " changed: ");
  }
  return {};
}

}  // namespace vitae
