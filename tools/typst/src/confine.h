// The command lines that run node confined by bubblewrap, for bin/typst.
//
// A confined node has no network and sees of this machine's files only the
// system's programs, libraries and fonts (/usr, /etc/fonts) and the typst
// tool's folder, read-only, a private /tmp, and the folders each command
// line names. The resident compiler gets its runtime folder, read-write
// (its socket and the compiles' private roots live there); a compile in a
// process of its own gets the source's folder read-only and the output's
// folder read-write.
#ifndef VITAE_TYPST_CONFINE_H
#define VITAE_TYPST_CONFINE_H

enum { kMaxArgs = 96 };

typedef struct {
  char *items[kMaxArgs + 1];  // NULL-terminated
  int count;
} Argv;

// The absolute path of `program` on PATH, in `out`; -1 when there is none.
int findProgram(const char *program, char *out, unsigned long size);

// Whether bubblewrap is installed and can make its namespaces here.
int canConfine(void);

// The command that runs `node script args...` confined, with the folders
// of `read_write` (NULL-terminated) read-write and those of `read_only`
// read-only, in `chdir_to`; with `ends_with_us`, node is ended when the
// process that runs the command ends (the resident compiler outlives it).
// -1 when the command line does not fit.
int confinedNode(Argv *argv, const char *tool, const char *script,
                 const char *const *args, const char *const *read_only,
                 const char *const *read_write, const char *chdir_to,
                 int ends_with_us);

#endif
