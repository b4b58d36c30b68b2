// The bytes of an instance.  The first six bytes tell the format: xz, gzip
// and bzip2 data go through liblzma, zlib and libbz2 as the reader asks for
// more; anything else is passed through as it stands.  A file that holds
// several compressed streams one after the other reads as their
// concatenation, as the command-line tools do.  Damaged or truncated data
// ends the input with an error, never with a shorter formula.
#include "source.h"

#include <bzlib.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "store.h"

namespace {

enum Format { PLAIN, XZ, GZIP, BZIP2 };

Format format;
int source_fd;
const char* error_text;
bool finished;  // the decoder has seen the end of its last stream

// The bytes read to tell the format, handed out before any further read.
unsigned char head[6];
size_t head_length, head_used;

// Compressed bytes waiting for the decoder; allocated for compressed input
// only, so that the program itself holds no large buffer.
constexpr size_t PACKED_SIZE = 1 << 20;
unsigned char* packed;
const unsigned char* packed_next;
size_t packed_left;
bool packed_at_end;

lzma_stream xz_stream = LZMA_STREAM_INIT;
z_stream gz_stream;
bz_stream bz_stream_state;

long read_fd(unsigned char* buf, size_t n) {
  ssize_t got;
  do {
    got = read(source_fd, buf, n);
  } while (got < 0 && errno == EINTR);
  if (got < 0) error_text = strerror(errno);
  return (long)got;
}

// The bytes read to tell the format come first, and the file goes on in
// the same call, so that the reads of a regular file stay whole blocks of
// the file.  A failure after them is reported by the next call.
long raw_read(unsigned char* buf, size_t n) {
  if (head_used < head_length) {
    size_t k = head_length - head_used < n ? head_length - head_used : n;
    memcpy(buf, head + head_used, k);
    head_used += k;
    if (k < n && head_used == head_length) {
      long more = read_fd(buf + k, n - k);
      if (more > 0) k += (size_t)more;
    }
    return (long)k;
  }
  return read_fd(buf, n);
}

// Makes compressed bytes available unless the file has ended; false when
// reading failed.
bool fill_packed() {
  if (packed_left > 0 || packed_at_end) return true;
  long got = raw_read(packed, PACKED_SIZE);
  if (got < 0) return false;
  if (got == 0) packed_at_end = true;
  packed_next = packed;
  packed_left = (size_t)got;
  return true;
}

// After a stream has ended: does another one follow?  Bytes that do not
// start one (padding, say) end the data, as they do for the tools.
bool next_stream_follows(unsigned char magic) {
  if (!fill_packed()) return false;
  return packed_left > 0 && packed_next[0] == magic;
}

long fail(const char* why) {
  error_text = why;
  return -1;
}

long read_xz(char* buf, size_t n) {
  lzma_stream& s = xz_stream;
  s.next_out = (uint8_t*)buf;
  s.avail_out = n;
  while (s.avail_out == n) {
    if (!fill_packed()) return -1;
    s.next_in = packed_next;
    s.avail_in = packed_left;
    lzma_ret r = lzma_code(&s, packed_at_end ? LZMA_FINISH : LZMA_RUN);
    packed_next = s.next_in;
    packed_left = s.avail_in;
    if (r == LZMA_STREAM_END) {
      finished = true;
      break;
    }
    if (r == LZMA_MEM_ERROR) return fail("out of memory for the xz decoder");
    if (r == LZMA_BUF_ERROR) return fail("the xz data ends early");
    if (r != LZMA_OK) return fail("the xz data is damaged");
  }
  return (long)(n - s.avail_out);
}

long read_gzip(char* buf, size_t n) {
  z_stream& s = gz_stream;
  s.next_out = (Bytef*)buf;
  s.avail_out = (uInt)n;
  while (s.avail_out == n) {
    if (!fill_packed()) return -1;
    s.next_in = (Bytef*)packed_next;
    s.avail_in = (uInt)packed_left;
    int r = inflate(&s, Z_NO_FLUSH);
    bool stuck = s.avail_in == packed_left && s.avail_out == n;
    packed_next = s.next_in;
    packed_left = s.avail_in;
    if (stuck && packed_at_end && r != Z_STREAM_END)
      return fail("the gzip data ends early");
    if (r == Z_STREAM_END) {
      if (!next_stream_follows(0x1f)) {
        if (error_text) return -1;
        finished = true;
        break;
      }
      inflateReset(&s);
      continue;
    }
    if (r == Z_MEM_ERROR) return fail("out of memory for the gzip decoder");
    if (r != Z_OK && r != Z_BUF_ERROR) return fail("the gzip data is damaged");
  }
  return (long)(n - s.avail_out);
}

long read_bzip2(char* buf, size_t n) {
  bz_stream& s = bz_stream_state;
  s.next_out = buf;
  s.avail_out = (unsigned)n;
  while (s.avail_out == n) {
    if (!fill_packed()) return -1;
    s.next_in = (char*)packed_next;
    s.avail_in = (unsigned)packed_left;
    int r = BZ2_bzDecompress(&s);
    bool stuck = s.avail_in == packed_left && s.avail_out == n;
    packed_next = (const unsigned char*)s.next_in;
    packed_left = s.avail_in;
    if (stuck && packed_at_end && r == BZ_OK)
      return fail("the bzip2 data ends early");
    if (r == BZ_STREAM_END) {
      BZ2_bzDecompressEnd(&s);
      if (!next_stream_follows('B')) {
        if (error_text) return -1;
        finished = true;
        break;
      }
      if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK)
        return fail("out of memory for the bzip2 decoder");
      continue;
    }
    if (r == BZ_MEM_ERROR) return fail("out of memory for the bzip2 decoder");
    if (r != BZ_OK) return fail("the bzip2 data is damaged");
  }
  return (long)(n - s.avail_out);
}

Format sniff() {
  static const unsigned char xz_magic[6] = {0xfd, '7', 'z', 'X', 'Z', 0};
  if (head_length == 6 && memcmp(head, xz_magic, 6) == 0) return XZ;
  if (head_length >= 3 && head[0] == 0x1f && head[1] == 0x8b && head[2] == 8)
    return GZIP;
  if (head_length >= 4 && head[0] == 'B' && head[1] == 'Z' && head[2] == 'h' &&
      head[3] >= '1' && head[3] <= '9')
    return BZIP2;
  return PLAIN;
}

bool start_decoder() {
  switch (format) {
    case XZ:
      xz_stream = LZMA_STREAM_INIT;
      return lzma_stream_decoder(&xz_stream, UINT64_MAX, LZMA_CONCATENATED) ==
             LZMA_OK;
    case GZIP:
      memset(&gz_stream, 0, sizeof gz_stream);
      return inflateInit2(&gz_stream, 16 + MAX_WBITS) == Z_OK;
    case BZIP2:
      memset(&bz_stream_state, 0, sizeof bz_stream_state);
      return BZ2_bzDecompressInit(&bz_stream_state, 0, 0) == BZ_OK;
    case PLAIN:
      break;
  }
  return true;
}

}  // namespace

void source_open(int fd) {
  source_fd = fd;
  error_text = nullptr;
  finished = false;
  head_length = head_used = 0;
  packed_left = 0;
  packed_at_end = false;
  format = PLAIN;
  // A pipe may hand out fewer bytes than asked for: read until the magic
  // is complete or the input ends.
  while (head_length < sizeof head) {
    long got = read_fd(head + head_length, sizeof head - head_length);
    if (got <= 0) break;
    head_length += (size_t)got;
  }
  if (error_text) return;
  format = sniff();
  if (format == PLAIN) return;
  packed = (unsigned char*)checked_alloc(PACKED_SIZE, "the compressed input");
  if (!start_decoder()) {
    error_text = "out of memory for the decoder";
    source_close();
  }
}

long source_read(char* buf, size_t n) {
  if (error_text) return -1;
  if (n == 0) return 0;
  switch (format) {
    case PLAIN:
      return raw_read((unsigned char*)buf, n);
    case XZ:
      return finished ? 0 : read_xz(buf, n);
    case GZIP:
      return finished ? 0 : read_gzip(buf, n);
    case BZIP2:
      return finished ? 0 : read_bzip2(buf, n);
  }
  return 0;
}

bool source_finish(char* scratch, size_t n) {
  if (format == PLAIN) return true;
  for (;;) {
    long got = source_read(scratch, n);
    if (got <= 0) return got == 0;
  }
}

const char* source_error() { return error_text ? error_text : "unknown error"; }

void source_close() {
  switch (format) {
    case XZ:
      lzma_end(&xz_stream);
      break;
    case GZIP:
      inflateEnd(&gz_stream);
      break;
    case BZIP2:
      if (!finished) BZ2_bzDecompressEnd(&bz_stream_state);
      break;
    case PLAIN:
      break;
  }
  free(packed);
  packed = nullptr;
  format = PLAIN;
}
