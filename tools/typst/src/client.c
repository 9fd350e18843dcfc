// bin/typst: the typst command line, answered by a resident compiler.
//
// The command line is sent over a Unix socket to lib/daemon.js, which keeps
// the compiler and the fonts loaded between runs, with the regular files of
// the source's folder for a compile (the compile sees them, not the
// folder); the answer carries the exit status, the text for standard
// output and standard error, which this program passes on as its own, and
// the PDF, which it writes. The daemon runs confined by bubblewrap where
// the machine allows (see confine.h). The daemon is started on first use
// (one starter at a time, under a lock) and ends by itself when idle; a
// daemon that has died is started again. When no daemon can be had, the
// command runs in a Node process of its own (lib/direct.js), with the same
// result, only slower.
//
// The socket lives in a private folder: $XDG_RUNTIME_DIR/vitae-typst, or
// /tmp/vitae-typst-<uid> without one. The folder must be a real folder of
// this user with mode 0700, or the daemon is not used.
//
// While it waits, the client watches the daemon: one that has been stopped
// (SIGSTOP) is ended, so that the next command starts a fresh one, and a
// command that has had no answer within ten minutes gives up; either way
// it exits with status 70, which says that the compiler failed, not the
// document.
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "confine.h"
#include "request.h"

enum {
  kSocketPathMax = 108,  // the size of sockaddr_un.sun_path
  kStartWaitMs = 20000,  // how long a starting daemon may take to listen
  kAttempts = 2,         // exchanges tried before compiling in-process
  kWatchMs = 500,        // how often the daemon is looked at while we wait
  kAnswerDeadlineMs = 600000,  // the longest wait for an answer
  kBrokenStatus = 70,          // the exit status when the compiler failed
};

static void sleepMs(long ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

static long nowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// The folder holding lib/, found from this executable's real location so
// that a symbolic link to bin/typst works from anywhere.
static int toolFolder(char *out, size_t size) {
  char self[PATH_MAX];
  if (!realpath("/proc/self/exe", self)) return -1;
  for (int up = 0; up < 2; ++up) {
    char *slash = strrchr(self, '/');
    if (!slash || slash == self) return -1;
    *slash = '\0';
  }
  if ((size_t)snprintf(out, size, "%s", self) >= size) return -1;
  return 0;
}

// The private folder for the socket: made when missing, and accepted only
// as a real folder of ours that no one else can enter.
static int runtimeFolder(char *out, size_t size) {
  const char *xdg = getenv("XDG_RUNTIME_DIR");
  int n = xdg && xdg[0] == '/'
              ? snprintf(out, size, "%s/vitae-typst", xdg)
              : snprintf(out, size, "/tmp/vitae-typst-%ld", (long)geteuid());
  if (n < 0 || (size_t)n >= size) return -1;
  if (mkdir(out, 0700) != 0 && errno != EEXIST) return -1;
  struct stat info;
  if (lstat(out, &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    return -1;
  }
  return 0;
}

static uint64_t hashBytes(uint64_t hash, const void *data, size_t size) {
  const unsigned char *bytes = data;
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

// Mixes in the modification times of `dir` and of the folders below it,
// `depth` levels deep, in the order the file system lists them.
static uint64_t hashFolders(uint64_t hash, const char *dir, int depth) {
  struct stat info;
  if (stat(dir, &info) != 0 || !S_ISDIR(info.st_mode)) return hash;
  hash = hashBytes(hash, &info.st_mtim, sizeof info.st_mtim);
  if (depth == 0) return hash;
  DIR *listing = opendir(dir);
  if (!listing) return hash;
  for (struct dirent *entry; (entry = readdir(listing));) {
    if (entry->d_name[0] == '.' ||
        (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)) {
      continue;
    }
    char below[PATH_MAX];
    if ((size_t)snprintf(below, sizeof below, "%s/%s", dir, entry->d_name) <
        sizeof below) {
      hash = hashFolders(hash, below, depth - 1);
    }
  }
  closedir(listing);
  return hash;
}

// The daemon's name: daemons of different copies of the tool keep apart,
// and a daemon whose code or fonts have changed since it started is no
// longer asked (it ends when its idle period is over), since the name
// covers the tool's folder, the modification times of the daemon's files
// and those of the system's font folders (where installing a font package
// leaves its mark).
static uint64_t daemonKey(const char *tool) {
  static const char *const kFiles[] = {
      "bin/typst",
      "lib/command.js",
      "lib/daemon.js",
      "lib/fonts.js",
      "lib/protocol.js",
      "lib/worker.js",
      "node_modules/@myriaddreamin/typst-ts-node-compiler/package.json",
  };
  uint64_t hash = hashBytes(14695981039346656037ull, tool, strlen(tool));
  for (size_t i = 0; i < sizeof kFiles / sizeof kFiles[0]; ++i) {
    char file[PATH_MAX + 96];
    snprintf(file, sizeof file, "%s/%s", tool, kFiles[i]);
    struct stat info;
    if (stat(file, &info) != 0) continue;
    hash = hashBytes(hash, &info.st_mtim, sizeof info.st_mtim);
  }
  hash = hashFolders(hash, "/usr/share/fonts", 2);
  return hashFolders(hash, "/usr/local/share/fonts", 2);
}

static int connectTo(const char *socket_path) {
  struct sockaddr_un address = {.sun_family = AF_UNIX};
  snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, (struct sockaddr *)&address, sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Marks every descriptor above the standard three close-on-exec, so that
// the daemon holds none of its first caller's pipes open.
static void closeOthersOnExec(void) {
  DIR *fds = opendir("/proc/self/fd");
  if (!fds) return;
  int own = dirfd(fds);
  for (struct dirent *entry; (entry = readdir(fds));) {
    int fd = atoi(entry->d_name);
    if (fd > 2 && fd != own) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  closedir(fds);
}

// Starts `node lib/daemon.js SOCKET` detached from this process, confined
// when `confine` says so: its own session, no terminal, standard input
// from /dev/null, its messages in SOCKET.log. Returns the process id of
// what was started (bubblewrap, when confined), or -1 when nothing could
// be.
static pid_t startDaemon(const char *tool, const char *socket_path,
                         int confine) {
  // The daemon sends its process id through the pipe before it runs node,
  // and its exec closes the pipe; a failed exec sends a second number.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (child == 0) {
    close(report[0]);
    setsid();
    if (fork() != 0) _exit(0);
    pid_t self = getpid();
    if (write(report[1], &self, sizeof self) != sizeof self) _exit(127);
    char script[PATH_MAX + 32], log_path[kSocketPathMax + 8];
    snprintf(script, sizeof script, "%s/lib/daemon.js", tool);
    snprintf(log_path, sizeof log_path, "%s.log", socket_path);
    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    int log_fd = open(log_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (null_fd >= 0 && log_fd >= 0 && chdir("/") == 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(log_fd, 2);
      closeOthersOnExec();
      signal(SIGPIPE, SIG_DFL);
      Argv confined;
      char folder[kSocketPathMax];
      snprintf(folder, sizeof folder, "%s", socket_path);
      *strrchr(folder, '/') = '\0';
      const char *args[] = {socket_path, NULL};
      const char *read_write[] = {folder, NULL};
      if (confine && confinedNode(&confined, tool, script, args, NULL,
                                  read_write, "/", 0) == 0) {
        execv(confined.items[0], confined.items);
      }
      execlp("node", "node", script, socket_path, (char *)NULL);
    }
    int failed = errno;
    if (write(report[1], &failed, sizeof failed) < 0) _exit(127);
    _exit(127);
  }
  close(report[1]);
  while (waitpid(child, NULL, 0) < 0 && errno == EINTR) {
  }
  pid_t daemon = -1;
  int failed;
  if (read(report[0], &daemon, sizeof daemon) != sizeof daemon ||
      read(report[0], &failed, sizeof failed) != 0) {
    daemon = -1;
  }
  close(report[0]);
  return daemon;
}

// Whether process `pid` has ended (a zombie has).
static int hasEnded(pid_t pid) {
  char stat_path[64], stat[512];
  snprintf(stat_path, sizeof stat_path, "/proc/%ld/stat", (long)pid);
  int fd = open(stat_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kill(pid, 0) != 0 && errno == ESRCH;
  ssize_t n = read(fd, stat, sizeof stat - 1);
  close(fd);
  if (n <= 0) return 0;
  stat[n] = '\0';
  const char *end = strrchr(stat, ')');
  return end && end[1] == ' ' && (end[2] == 'Z' || end[2] == 'X');
}

// A connection to a running daemon, starting one when none answers; -1
// when none can be had.
static int connectOrStart(const char *tool, const char *socket_path) {
  int fd = connectTo(socket_path);
  if (fd >= 0) return fd;
  char lock_path[kSocketPathMax + 8];
  snprintf(lock_path, sizeof lock_path, "%s.lock", socket_path);
  int lock = open(lock_path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return -1;
  while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  // Whoever held the lock before may have started one meanwhile.
  fd = connectTo(socket_path);
  // Confined where bubblewrap can confine; a confined daemon that ends
  // before it listens is tried once more without.
  for (int confine = canConfine(); fd < 0 && confine >= 0; --confine) {
    pid_t daemon = startDaemon(tool, socket_path, confine);
    // Wait while it starts, but not for one that has ended.
    long deadline = nowMs() + kStartWaitMs;
    for (long wait = 2; fd < 0 && daemon > 0 && nowMs() < deadline;
         wait = wait < 50 ? wait * 2 : 50) {
      sleepMs(wait);
      fd = connectTo(socket_path);
      if (fd < 0 && hasEnded(daemon)) break;
    }
    if (fd < 0 && daemon > 0 && !hasEnded(daemon)) break;  // slow, not dead
  }
  close(lock);
  return fd;
}

// The daemon's process id, from SOCKET.pid; -1 when it cannot be read.
static pid_t daemonPid(const char *socket_path) {
  char pid_path[kSocketPathMax + 8];
  snprintf(pid_path, sizeof pid_path, "%s.pid", socket_path);
  FILE *file = fopen(pid_path, "re");
  if (!file) return -1;
  long pid = -1;
  if (fscanf(file, "%ld", &pid) != 1 || pid <= 0) pid = -1;
  fclose(file);
  return (pid_t)pid;
}

// Whether process `pid` has been stopped (SIGSTOP, or a tracer's stop);
// one that has ended is not, for its end closes our connection.
static int isStopped(pid_t pid) {
  char stat_path[64], stat[512];
  snprintf(stat_path, sizeof stat_path, "/proc/%ld/stat", (long)pid);
  int fd = open(stat_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = read(fd, stat, sizeof stat - 1);
  close(fd);
  if (n <= 0) return 0;
  stat[n] = '\0';
  const char *end = strrchr(stat, ')');  // the name may hold anything
  if (!end || end[1] != ' ') return 0;
  return end[2] == 'T' || end[2] == 't';
}

// The process that listens on the other end of `fd`; -1 when unknown.
static pid_t peerPid(int fd) {
  struct ucred peer;
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return -1;
  return peer.pid > 0 ? peer.pid : -1;
}

// Sends the command line and reads the whole answer; -1 when the daemon
// went away before answering, -2 when it stopped answering. Our side stays
// open while we wait: the daemon takes its end for our own (killed at a
// time limit, say) and abandons the compile.
static int exchange(int fd, const Buffer *request, Buffer *answer,
                    pid_t *daemon_out) {
  if (writeAll(fd, request->data, request->size) != 0) return -1;
  pid_t daemon = peerPid(fd);
  *daemon_out = daemon;
  long deadline = nowMs() + kAnswerDeadlineMs;
  char chunk[65536];
  for (;;) {
    struct pollfd ready = {.fd = fd, .events = POLLIN};
    int polled = poll(&ready, 1, kWatchMs);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      if (nowMs() >= deadline) return -2;
      if (daemon > 0 && isStopped(daemon)) return -2;
      continue;
    }
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    append(answer, chunk, (size_t)n);
  }
  if (answer->size < 16) return -1;
  uint64_t expected = 16 + (uint64_t)readU32(answer->data + 4) +
                      readU32(answer->data + 8) + readU32(answer->data + 12);
  return answer->size == expected ? 0 : -1;
}

// Ends a daemon that stopped answering; the next command starts a fresh
// one in its place.
static void replaceDaemon(const char *socket_path, pid_t daemon) {
  if (daemon <= 0) return;
  char pid_path[kSocketPathMax + 8];
  snprintf(pid_path, sizeof pid_path, "%s.pid", socket_path);
  // Its compiling processes share its process group.
  pid_t group = getpgid(daemon);
  if (group == daemon) kill(-group, SIGKILL);
  kill(daemon, SIGKILL);
  // Unless another client has replaced it already, its names go with it.
  if (daemonPid(socket_path) == daemon) {
    unlink(socket_path);
    unlink(pid_path);
  }
}

// Compiles in a Node process of its own, confined to the source's folder
// (read-only) and the output's (read-write) where the machine allows.
static void runInProcess(const char *tool, int argc, char **argv) {
  char script[PATH_MAX + 32];
  snprintf(script, sizeof script, "%s/lib/direct.js", tool);
  char cwd[PATH_MAX];
  CompileTarget target;
  if (getcwd(cwd, sizeof cwd) && compileTarget(argc, argv, cwd, &target) &&
      canConfine()) {
    char out_folder[PATH_MAX];
    snprintf(out_folder, sizeof out_folder, "%s", target.out);
    *strrchr(out_folder, '/') = '\0';
    if (out_folder[0] == '\0') snprintf(out_folder, 2, "/");
    const char *args[] = {"compile", target.source, target.out, NULL};
    const char *read_only[] = {target.folder, NULL};
    const char *read_write[] = {out_folder, NULL};
    Argv confined;
    if (confinedNode(&confined, tool, script, args, read_only, read_write,
                     target.folder, 1) == 0) {
      execv(confined.items[0], confined.items);
    }
  }
  char **args = calloc((size_t)argc + 2, sizeof *args);
  if (!args) exit(1);
  args[0] = "node";
  args[1] = script;
  for (int i = 1; i < argc; ++i) args[i + 1] = argv[i];
  execvp("node", args);
  fprintf(stderr, "error: cannot run node: %s\n", strerror(errno));
  exit(1);
}

int main(int argc, char **argv) {
  signal(SIGPIPE, SIG_IGN);
  char tool[PATH_MAX];
  if (toolFolder(tool, sizeof tool) != 0) {
    fputs("error: cannot locate the typst tool's folder\n", stderr);
    return 1;
  }
  char folder[kSocketPathMax], socket_path[kSocketPathMax];
  if (runtimeFolder(folder, sizeof folder) != 0) runInProcess(tool, argc, argv);
  int n = snprintf(socket_path, sizeof socket_path, "%s/typst-%016llx.sock",
                   folder, (unsigned long long)daemonKey(tool));
  if (n < 0 || (size_t)n >= sizeof socket_path) runInProcess(tool, argc, argv);

  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) runInProcess(tool, argc, argv);
  CompileTarget target;
  int compiling = compileTarget(argc, argv, cwd, &target);
  Buffer request = {0};
  int built =
      buildRequest(&request, argc, argv, cwd, compiling ? &target : NULL);
  if (built == -2) {
    fprintf(stderr, "error: the source's folder holds more than %d MiB\n",
            kMaxFolderBytes >> 20);
    return 1;
  }
  if (built != 0) runInProcess(tool, argc, argv);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int fd = connectOrStart(tool, socket_path);
    if (fd < 0) break;
    Buffer answer = {0};
    pid_t daemon = -1;
    int ok = exchange(fd, &request, &answer, &daemon);
    close(fd);
    if (ok == -2) {
      replaceDaemon(socket_path, daemon);
      fputs(
          "error: the resident typst compiler stopped answering; it has "
          "been replaced, and the command may be tried again\n",
          stderr);
      return kBrokenStatus;
    }
    if (ok == 0) {
      uint32_t status = readU32(answer.data);
      uint32_t out_size = readU32(answer.data + 4);
      uint32_t err_size = readU32(answer.data + 8);
      uint32_t pdf_size = readU32(answer.data + 12);
      const char *text = answer.data + 16;
      int written = writeAll(1, text, out_size);
      writeAll(2, text + out_size, err_size);
      if (status == 0 && compiling &&
          writePdf(target.out, text + out_size + err_size, pdf_size) != 0) {
        return 1;
      }
      if (written != 0 && status == 0) return 1;
      return status > 255 ? 1 : (int)status;
    }
    free(answer.data);
  }
  runInProcess(tool, argc, argv);
}
