/*
 * Builds bubblewrap argument lists piece by piece in an Argv and uses one of them itself, to probe
 * whether bubblewrap works here. The small adders return 0 or -1, and callers join the results
 * with bitwise or, so a single failure shows in the final value. The probe and the real command
 * share the system folders but ask for different namespaces. confinedNode only fills the list;
 * running it is left to its caller.
 */
#define _GNU_SOURCE
#include "confine.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Stores a copy, so callers may pass stack buffers that are gone before the list is used. The
// array has one slot beyond kMaxArgs: the 96th argument lands in items[95] and the NULL in
// items[96].
static int add(Argv *argv, const char *arg) {
  if (argv->count >= kMaxArgs) return -1;
  argv->items[argv->count++] = strdup(arg);
  argv->items[argv->count] = NULL;
  return 0;
}

static int add3(Argv *argv, const char *a, const char *b, const char *c) {
  return add(argv, a) | add(argv, b) | add(argv, c);
}

int findProgram(const char *program, char *out, unsigned long size) {
  const char *path = getenv("PATH");
  if (!path) path = "/usr/bin:/bin";
  while (*path) {
    const char *colon = strchr(path, ':');
    size_t length = colon ? (size_t)(colon - path) : strlen(path);
    // Empty and relative PATH entries are passed over, so a result is an absolute path. snprintf
    // returns the length it wanted, so a path cut short by `size` is rejected before access sees
    // it.
    if (length > 0 && path[0] == '/' &&
        (size_t)snprintf(out, size, "%.*s/%s", (int)length, path, program) <
            size &&
        access(out, X_OK) == 0) {
      return 0;
    }
    // Steps past the entry and its colon: in "/a:/b" length is 2, so path moves 3 to "/b". The
    // last entry has no colon and leaves path at the terminating NUL, which ends the loop.
    path += length + (colon ? 1 : 0);
  }
  return -1;
}

// The system's folders: /usr, and the top-level names that point into it
// on merged-/usr systems, made alike.
static int addSystem(Argv *argv) {
  int failed = add3(argv, "--ro-bind", "/usr", "/usr");
  static const char *const kNames[] = {"/bin", "/sbin", "/lib", "/lib32",
                                       "/lib64"};
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    struct stat info;
    // lstat looks at the name itself; stat would follow a link and report a folder, and the link
    // would be bound instead of recreated.
    if (lstat(kNames[i], &info) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      char target[PATH_MAX];
      // readlink adds no NUL, so one byte is held back for it.
      ssize_t n = readlink(kNames[i], target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      failed |= add3(argv, "--symlink", target, kNames[i]);
    } else if (S_ISDIR(info.st_mode)) {
      failed |= add3(argv, "--ro-bind", kNames[i], kNames[i]);
    }
  }
  // The -try form lets bubblewrap carry on when the source is absent.
  failed |= add3(argv, "--ro-bind-try", "/etc/fonts", "/etc/fonts");
  failed |= add3(argv, "--ro-bind-try", "/etc/ld.so.cache", "/etc/ld.so.cache");
  return failed;
}

// Node's installation, when it lies outside /usr: the folder above its
// bin folder.
static int addNode(Argv *argv, const char *node) {
  char real[PATH_MAX];
  // Links are resolved first, so the folder found is where node really lives. For
  // /opt/node/bin/node the two cuts leave /opt/node; /usr/bin/node leaves /usr, which is already
  // bound.
  if (!realpath(node, real)) return 0;
  char *slash = strrchr(real, '/');
  if (!slash) return 0;
  *slash = '\0';
  slash = strrchr(real, '/');
  // A path of just "/bin" is kept, since cutting it would leave an empty string.
  if (slash && strcmp(slash, "/bin") == 0 && slash != real) *slash = '\0';
  if (strcmp(real, "/usr") == 0 || strncmp(real, "/usr/", 5) == 0) return 0;
  return add3(argv, "--ro-bind", real, real);
}

// Tries a real run of /usr/bin/true, because an installed bwrap may still be refused namespaces by
// the kernel.
int canConfine(void) {
  char bwrap[PATH_MAX];
  if (findProgram("bwrap", bwrap, sizeof bwrap) != 0) return 0;
  Argv argv = {.count = 0};
  if (add(&argv, bwrap) | add(&argv, "--unshare-all") | addSystem(&argv) |
      add(&argv, "--") | add(&argv, "/usr/bin/true")) {
    return 0;
  }
  pid_t child = fork();
  if (child < 0) return 0;
  if (child == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execv(bwrap, argv.items);
    // Reached only when execv fails; 127 makes the parent answer 0, and _exit leaves the stdio
    // buffers inherited from the parent unflushed.
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int confinedNode(Argv *argv, const char *tool, const char *script,
                 const char *const *args, const char *const *read_only,
                 const char *const *read_write, const char *chdir_to,
                 int ends_with_us) {
  char bwrap[PATH_MAX], node[PATH_MAX];
  if (findProgram("bwrap", bwrap, sizeof bwrap) != 0 ||
      findProgram("node", node, sizeof node) != 0) {
    return -1;
  }
  // Resets the list, so the caller need not initialise argv. After a -1 its contents are
  // incomplete and must not be run.
  argv->count = 0;
  int failed = add(argv, bwrap);
  // No process namespace: the resident compiler's process ids are the
  // machine's, as its clients and its id file give them.
  static const char *const kUnshare[] = {
      "--unshare-user-try", "--unshare-ipc",        "--unshare-net",
      "--unshare-uts",      "--unshare-cgroup-try", "--new-session"};
  for (size_t i = 0; i < sizeof kUnshare / sizeof kUnshare[0]; ++i) {
    failed |= add(argv, kUnshare[i]);
  }
  if (ends_with_us) failed |= add(argv, "--die-with-parent");
  failed |= addSystem(argv) | addNode(argv, node);
  failed |= add3(argv, "--proc", "/proc", "--dev") | add(argv, "/dev");
  // bubblewrap applies mounts in order, so the empty /tmp comes before the folders below; placed
  // later, it would hide those that lie under /tmp.
  failed |= add3(argv, "--tmpfs", "/tmp", "--ro-bind");
  failed |= add(argv, tool) | add(argv, tool);
  for (; read_only && *read_only; ++read_only) {
    failed |= add3(argv, "--ro-bind", *read_only, *read_only);
  }
  // Comes after the read-only folders, so a writable folder inside one of them is mounted on top
  // and stays writable.
  for (; read_write && *read_write; ++read_write) {
    failed |= add3(argv, "--bind", *read_write, *read_write);
  }
  // Clears the environment before the --setenv options that follow, so only what they name is set
  // for node.
  failed |= add3(argv, "--chdir", chdir_to, "--clearenv");
  failed |= add3(argv, "--setenv", "PATH", "/usr/bin:/bin");
  failed |= add3(argv, "--setenv", "HOME", "/tmp");
  const char *epoch = getenv("SOURCE_DATE_EPOCH");
  if (epoch) failed |= add3(argv, "--setenv", "SOURCE_DATE_EPOCH", epoch);
  failed |= add3(argv, "--", node, script);
  for (; args && *args; ++args) failed |= add(argv, *args);
  return failed ? -1 : 0;
}
