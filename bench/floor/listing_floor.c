/*
 * listing_floor SOURCE DESTINATION
 *
 * The Merge listing of an image, made as directly as plain C allows: the image is mapped, every
 * line is formatted from numbers straight into an output buffer, the buffer goes out in large
 * chunks to a temporary file beside DESTINATION, which then takes its place. It writes the same
 * bytes as "cfconv-cli --merge SOURCE DESTINATION" for well-formed images of ASCII names, and
 * checks nothing else: it is the floor that the converter's own time is measured against.
 * The first line carries SOURCE_DATE_EPOCH in UTC when it is set, else the local time.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kChunk = 1 << 20, kLineRoom = 4 + 9 * 8 + 2 + 4200 };

struct Output {
  int fd;
  char *buffer;
  size_t used;
};

static void Fail(const char *what) {
  perror(what);
  exit(1);
}

static void Drain(struct Output *out) {
  size_t done = 0;
  while (done < out->used) {
    ssize_t n = write(out->fd, out->buffer + done, out->used - done);
    if (n < 0) Fail("write");
    done += (size_t)n;
  }
  out->used = 0;
}

/* Room for one more line of any kind. */
static char *Room(struct Output *out) {
  if (out->used > kChunk - kLineRoom) Drain(out);
  return out->buffer + out->used;
}

static void Put(struct Output *out, const char *text, size_t length) {
  memcpy(Room(out), text, length);
  out->used += length;
}

static void PutText(struct Output *out, const char *text) { Put(out, text, strlen(text)); }

struct Image {
  const uint8_t *bytes;
  size_t size;
};

static uint32_t U32(const struct Image *image, uint64_t at) {
  uint32_t value = 0;
  if (at + 4 <= image->size) {
    memcpy(&value, image->bytes + at, 4); /* the host is little-endian, as the image is */
    return value;
  }
  for (int i = 3; i >= 0; --i) value = value << 8 | (at + i < image->size ? image->bytes[at + i] : 0);
  return value;
}

static uint16_t U16(const struct Image *image, uint64_t at) {
  return (uint16_t)(U32(image, at) & 0xFFFF);
}

static const char *Name(const struct Image *image, uint64_t at) {
  return at < image->size ? (const char *)image->bytes + at : "";
}

struct Start {
  uint32_t address;
  uint32_t row;
  const char *name;
};

static int CompareStarts(const void *a, const void *b) {
  const struct Start *x = a, *y = b;
  if (x->address != y->address) return x->address < y->address ? -1 : 1;
  return x->row < y->row ? -1 : x->row > y->row;
}

static char pairs[256][2];

static void PutWord(char *at, uint32_t value) {
  memcpy(at, pairs[value >> 24], 2);
  memcpy(at + 2, pairs[value >> 16 & 0xFF], 2);
  memcpy(at + 4, pairs[value >> 8 & 0xFF], 2);
  memcpy(at + 6, pairs[value & 0xFF], 2);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: listing_floor SOURCE DESTINATION\n");
    return 2;
  }
  for (int b = 0; b < 256; ++b) {
    pairs[b][0] = "0123456789ABCDEF"[b >> 4];
    pairs[b][1] = "0123456789ABCDEF"[b & 15];
  }

  int source = open(argv[1], O_RDONLY);
  if (source < 0) Fail(argv[1]);
  struct stat info;
  if (fstat(source, &info) != 0) Fail("fstat");
  struct Image image = {NULL, (size_t)info.st_size};
  image.bytes = mmap(NULL, image.size ? image.size : 1, PROT_READ, MAP_PRIVATE | MAP_POPULATE, source, 0);
  if (image.bytes == MAP_FAILED) Fail("mmap");

  /* The section headers: the first .text, .symtab and .strtab. */
  uint32_t headers = U32(&image, 32);
  uint16_t entrySize = U16(&image, 46), count = U16(&image, 48), names = U16(&image, 50);
  uint32_t nameTable = U32(&image, headers + (uint64_t)entrySize * names + 16);
  uint64_t text = 0, symbols = 0, strings = 0;
  for (uint32_t k = 0; k < count; ++k) {
    uint64_t header = headers + (uint64_t)entrySize * k;
    const char *name = Name(&image, (uint64_t)nameTable + U32(&image, header));
    if (!text && strcmp(name, ".text") == 0) text = header;
    if (!symbols && strcmp(name, ".symtab") == 0) symbols = header;
    if (!strings && strcmp(name, ".strtab") == 0) strings = header;
  }
  uint32_t textAddress = U32(&image, text + 12), textOffset = U32(&image, text + 16);
  uint32_t textSize = U32(&image, text + 20);
  uint32_t symbolOffset = U32(&image, symbols + 16), symbolCount = U32(&image, symbols + 20) / 16;
  uint32_t stringOffset = U32(&image, strings + 16);

  /* Global functions whose names do not begin with "_", sorted by address. */
  struct Start *starts = malloc(sizeof *starts * (symbolCount + 1));
  uint32_t found = 0, mainAddress = 0;
  int haveMain = 0;
  for (uint32_t v = 0; v < symbolCount; ++v) {
    uint64_t entry = (uint64_t)symbolOffset + 16ull * v;
    if ((U32(&image, entry + 12) & 0xFF) != 18) continue;
    const char *name = Name(&image, (uint64_t)stringOffset + U32(&image, entry));
    if (name[0] == '_') continue;
    starts[found] = (struct Start){U32(&image, entry + 4), found, name};
    if (strcmp(name, "main") == 0) {
      mainAddress = starts[found].address;
      haveMain = 1;
    }
    ++found;
  }
  qsort(starts, found, sizeof *starts, CompareStarts);

  /* The destination's temporary twin, and the base name. */
  const char *slash = strrchr(argv[2], '/');
  const char *filePart = slash ? slash + 1 : argv[2];
  size_t baseLength = strcspn(filePart, ".");
  char temporary[4096];
  snprintf(temporary, sizeof temporary, "%.*s.%s.XXXXXX", (int)(filePart - argv[2]), argv[2], filePart);
  struct Output out = {mkstemp(temporary), malloc(kChunk), 0};
  if (out.fd < 0) Fail("mkstemp");

  /* The file line and the header. */
  time_t now = time(NULL);
  const char *epoch = getenv("SOURCE_DATE_EPOCH");
  struct tm when;
  if (epoch) {
    now = (time_t)strtoll(epoch, NULL, 10);
    gmtime_r(&now, &when);
  } else {
    localtime_r(&now, &when);
  }
  static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  char line[4400];
  int length = snprintf(line, sizeof line, "'  File %.*s.bas  written %02d-%.3s-%04d  %02d:%02d:%02d\r\n'",
                        (int)baseLength, filePart, when.tm_mday, months + 3 * when.tm_mon, when.tm_year + 1900,
                        when.tm_hour, when.tm_min, when.tm_sec);
  Put(&out, line, (size_t)length);
  uint32_t entryWord = haveMain ? (uint32_t)(((int64_t)(mainAddress & 0xFFFFF) - (textAddress & 0xFFFFF)) / 4) : 0;

  /* The word walk, eight words to a line. */
  const uint32_t words = (uint32_t)(((uint64_t)textSize + 3) / 4);
  uint32_t address = textAddress, next = 0;
  int onLine = 0, firstBlock = 1;
  char *pending = NULL;
  while (next < found && starts[next].address < address) ++next;
  for (uint32_t w = 0; w < words; ++w, address += 4) {
    for (; next < found && starts[next].address == address; ++next) {
      if (onLine) {
        out.used += 6 + 9 * onLine;
        onLine = 0;
      }
      if (firstBlock) {
        length = snprintf(line, sizeof line, "\r\nCFunction %.*s\r\n    ", (int)baseLength, filePart);
        Put(&out, line, (size_t)length);
        PutWord(Room(&out), entryWord);
        out.used += 8;
        firstBlock = 0;
      }
      PutText(&out, "\r\n    '");
      PutText(&out, starts[next].name);
    }
    uint32_t value = U32(&image, (uint64_t)textOffset + 4ull * w);
    if (value >> 20 == 0x0F4) {
      int64_t target = (int64_t)((value & 0xFFFFF) * 4 & 0xFFFFF);
      int64_t d = ((int64_t)(address & 0xFFFFF) - target) / 4;
      value = 0x04110000u | (uint32_t)((0xFFFF - d + 0x10000) & 0xFFFF);
    }
    if (onLine == 0) {
      pending = Room(&out);
      memcpy(pending, "\r\n    ", 6);
      pending += 6;
    }
    PutWord(pending, value);
    pending[8] = ' ';
    pending += 9;
    if (++onLine == 8) {
      out.used += 6 + 9 * 8;
      onLine = 0;
    }
  }
  if (onLine) out.used += 6 + 9 * onLine;
  PutText(&out, "\r\nEnd CFunction\r\n");
  Drain(&out);

  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(out.fd, 0666 & ~mask) != 0 || close(out.fd) != 0) Fail("close");
  /* Swapped with the old file, which is then removed, as the converter does (a rename over it
     would make ext4 write the new file back at once); renamed where there is none. */
  if (renameat2(AT_FDCWD, temporary, AT_FDCWD, argv[2], RENAME_EXCHANGE) == 0) {
    if (unlink(temporary) != 0) Fail("unlink");
  } else if (rename(temporary, argv[2]) != 0) {
    Fail("rename");
  }
  return 0;
}
