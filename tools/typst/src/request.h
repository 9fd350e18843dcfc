// The bytes bin/typst sends and receives (lib/protocol.js describes them):
// a growing buffer, little-endian numbers, the request for a command line
// with the files of a compile's folder, and the PDF of an answer written
// into place.
#ifndef VITAE_TYPST_REQUEST_H
#define VITAE_TYPST_REQUEST_H

#include <stddef.h>
#include <stdint.h>

enum { kMaxFolderBytes = 256 << 20 };  // the most a compile's folder may send

typedef struct {
  char *data;
  size_t size;
  size_t capacity;
} Buffer;

// Appends `size` bytes; ends the program when memory runs out.
void append(Buffer *buffer, const void *data, size_t size);
// Appends `text` with its terminating NUL.
void appendString(Buffer *buffer, const char *text);
uint32_t readU32(const char *bytes);
void writeU32(char *bytes, uint32_t value);
// Writes all of `data`; 0 on success, -1 on failure.
int writeAll(int fd, const char *data, size_t size);

// What a compile command names: the source, its folder and the PDF, as
// absolute paths.
typedef struct {
  char source[4096];
  char folder[4096];
  char out[4096];
} CompileTarget;

// Whether argv is "compile SRC [OUT]" (paths relative to `cwd`); fills
// `target` when it is.
int compileTarget(int argc, char **argv, const char *cwd,
                  CompileTarget *target);

// The request for this command line, with the regular files of the
// target's folder when `target` is given; 0 on success, -2 when the folder
// holds more than kMaxFolderBytes.
int buildRequest(Buffer *request, int argc, char **argv, const char *cwd,
                 const CompileTarget *target);

// Writes the PDF beside `out` first, so that `out` appears only when
// whole; 0 on success, -1 with the reason on standard error.
int writePdf(const char *out, const char *data, size_t size);

#endif
