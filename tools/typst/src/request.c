/*
 * Encodes a command line as one length-prefixed request and puts a finished PDF in place.
 * compileTarget turns the arguments into absolute paths, and buildRequest then packs the working
 * directory, settings, arguments and the source folder's files into a Buffer. Text and numbers
 * travel as NUL-terminated strings, numbers in decimal, while file contents are raw bytes preceded
 * by their size. The four-byte length at the front is filled in last, when the total is known.
 */
#define _GNU_SOURCE
#include "request.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Capacity starts at 4096 and doubles until the data fits: 10000 bytes into an empty buffer give
// 16384. Growing may move the block, so pointers into buffer->data must not be kept across a call.
// A zeroed Buffer is a valid empty one.
void append(Buffer *buffer, const void *data, size_t size) {
  if (buffer->size + size > buffer->capacity) {
    size_t capacity = buffer->capacity ? buffer->capacity : 4096;
    while (capacity < buffer->size + size) capacity *= 2;
    char *grown = realloc(buffer->data, capacity);
    if (!grown) {
      fputs("error: out of memory\n", stderr);
      exit(1);
    }
    buffer->data = grown;
    buffer->capacity = capacity;
  }
  memcpy(buffer->data + buffer->size, data, size);
  buffer->size += size;
}

void appendString(Buffer *buffer, const char *text) {
  append(buffer, text, strlen(text) + 1);
}

uint32_t readU32(const char *bytes) {
  // Unsigned bytes keep values from 0x80 up from being sign-extended. The bytes 00 01 00 00 read
  // as 256.
  const unsigned char *b = (const unsigned char *)bytes;
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 |
         (uint32_t)b[3] << 24;
}

void writeU32(char *bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = (char)(value >> (8 * i));
}

int writeAll(int fd, const char *data, size_t size) {
  // write may take only part of the data, so the loop goes on from where it stopped, and an
  // interrupted call is repeated.
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    data += n;
    size -= (size_t)n;
  }
  return 0;
}

int compileTarget(int argc, char **argv, const char *cwd,
                  CompileTarget *target) {
  if (argc < 3 || argc > 4 ||
      (strcmp(argv[1], "compile") != 0 && strcmp(argv[1], "c") != 0)) {
    return 0;
  }
  const char *source = argv[2];
  // A relative source gets cwd and a slash in front. A result of at least the buffer's size means
  // the path was cut, and the command is then not treated as a compile.
  if ((size_t)snprintf(target->source, sizeof target->source, "%s%s%s",
                       source[0] == '/' ? "" : cwd, source[0] == '/' ? "" : "/",
                       source) >= sizeof target->source) {
    return 0;
  }
  snprintf(target->folder, sizeof target->folder, "%s", target->source);
  *strrchr(target->folder, '/') = '\0';
  if (target->folder[0] == '\0') snprintf(target->folder, 2, "/");
  if (argc == 4) {
    const char *out = argv[3];
    if ((size_t)snprintf(target->out, sizeof target->out, "%s%s%s",
                         out[0] == '/' ? "" : cwd, out[0] == '/' ? "" : "/",
                         out) >= sizeof target->out) {
      return 0;
    }
  } else {
    size_t length = strlen(target->source);
    if (length > 4 && strcmp(target->source + length - 4, ".typ") == 0) {
      length -= 4;
    }
    // The 5 is ".pdf" and its NUL. "/d/a.typ" becomes "/d/a.pdf"; a name without ".typ" keeps all
    // of itself before the new ending.
    if (length + 5 > sizeof target->out) return 0;
    snprintf(target->out, sizeof target->out, "%.*s.pdf", (int)length,
             target->source);
  }
  return 1;
}

static void appendNumber(Buffer *buffer, unsigned long long value) {
  char text[32];
  snprintf(text, sizeof text, "%llu", value);
  appendString(buffer, text);
}

// Appends the count and the regular files of `folder` (not what links
// there name); -1 when they hold more than a compile may take.
static int appendFiles(Buffer *request, const char *folder) {
  // Files gather in a buffer of their own because their count goes before them in the request and
  // is known only at the end.
  Buffer files = {0};
  unsigned long long count = 0, total = 0;
  DIR *listing = opendir(folder);
  for (struct dirent *entry; listing && (entry = readdir(listing));) {
    // O_NOFOLLOW makes opening a link fail, and O_NONBLOCK keeps a FIFO without a writer from
    // hanging the open. The type is then checked on the open descriptor, so the file checked is
    // the file read; "." and ".." drop out there as folders.
    int fd = openat(dirfd(listing), entry->d_name,
                    O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat info;
    if (fd < 0) continue;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd);
      continue;
    }
    // The size is counted before reading, so a file that breaks the limit is not loaded. A total
    // of exactly kMaxFolderBytes still passes.
    total += (unsigned long long)info.st_size;
    if (total > kMaxFolderBytes) {
      close(fd);
      closedir(listing);
      free(files.data);
      return -1;
    }
    Buffer bytes = {0};
    char chunk[65536];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      append(&bytes, chunk, (size_t)n);
    }
    close(fd);
    appendString(&files, entry->d_name);
    // Gives the number of bytes actually read, not st_size, so it matches what follows even if the
    // file changed meanwhile.
    appendNumber(&files, bytes.size);
    if (bytes.size > 0) append(&files, bytes.data, bytes.size);
    free(bytes.data);
    ++count;
  }
  if (listing) closedir(listing);
  appendNumber(request, count);
  if (files.size > 0) append(request, files.data, files.size);
  free(files.data);
  return 0;
}

int buildRequest(Buffer *request, int argc, char **argv, const char *cwd,
                 const CompileTarget *target) {
  // Holds the place of the length. The buffer must come in empty, as the length is later written
  // at its first byte.
  char header[4] = {0};
  append(request, header, sizeof header);
  appendString(request, "2");
  appendString(request, cwd);
  const char *epoch = getenv("SOURCE_DATE_EPOCH");
  Buffer variable = {0};
  if (epoch) {
    // The 18 bytes leave out the NUL, so name and value join into one string. When the variable is
    // unset, an empty string keeps the later fields in position.
    append(&variable, "SOURCE_DATE_EPOCH=", 18);
    appendString(&variable, epoch);
    append(request, variable.data, variable.size);
    free(variable.data);
  } else {
    appendString(request, "");
  }
  const char *memory = getenv("VITAE_TYPST_MEMORY");
  // Passes the value on only if it is all digits; anything else is sent as an empty field.
  appendString(request, memory && strspn(memory, "0123456789") == strlen(memory)
                            ? memory
                            : "");
  const char *client = getenv("VITAE_TYPST_CLIENT");
  appendString(request, client ? client : "");
  appendNumber(request, (unsigned long long)(argc - 1));
  for (int i = 1; i < argc; ++i) appendString(request, argv[i]);
  if (!target) {
    appendNumber(request, 0);
  } else if (appendFiles(request, target->folder) != 0) {
    return -2;
  }
  // The length does not count its own four bytes.
  writeU32(request->data, (uint32_t)(request->size - 4));
  return 0;
}

int writePdf(const char *out, const char *data, size_t size) {
  char temp[PATH_MAX + 32];
  // The temporary file lies in the same folder as `out`, so rename can replace `out` in one step;
  // the process id keeps concurrent writers apart.
  snprintf(temp, sizeof temp, "%s.tmp-%ld", out, (long)getpid());
  int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) goto failed;
  // close is checked too, since some file systems report a failed write only then.
  if (writeAll(fd, data, size) != 0 || close(fd) != 0) {
    unlink(temp);
    goto failed;
  }
  if (rename(temp, out) != 0) {
    unlink(temp);
    goto failed;
  }
  return 0;
failed:
  fprintf(stderr, "error: failed to write PDF file (%s)\n", strerror(errno));
  return -1;
}
