// The bytes of an instance.  The first bytes tell the format: xz, legacy
// lzma, gzip, bzip2 and zstd data go through liblzma, zlib, libbz2 and
// libzstd as the reader asks for more; other compressed formats are refused
// by name; anything else is passed through as it stands.  A file that holds
// several compressed streams one after the other reads as their
// concatenation, as the command-line tools do.  Damaged or truncated data
// ends the input with an error, never with a shorter formula.
#include "input/source.h"

#include "base/memory.h"

#include <bzlib.h>
#include <lzma.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>


namespace {

enum Format { PLAIN, XZ, LZMA, GZIP, BZIP2, ZSTD, REFUSED };

Format format;
int source_fd;
const char* error_text;
bool finished;  // the decoder has seen the end of its last stream

// The bytes read to tell the format, handed out before any further read.
// A legacy lzma header is the longest that is looked at.
constexpr size_t LZMA_HEADER = 13;
unsigned char head[LZMA_HEADER];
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
ZSTD_DStream* zstd_stream;
bool zstd_frame_done;  // the last call that made progress ended a frame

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

// At least n compressed bytes in a row, unless the file ends first; false
// when reading failed.
bool fill_packed_to(size_t n) {
  if (!fill_packed()) return false;
  if (packed_left >= n || packed_at_end) return true;
  memmove(packed, packed_next, packed_left);
  packed_next = packed;
  while (packed_left < n) {
    long got = raw_read(packed + packed_left, PACKED_SIZE - packed_left);
    if (got < 0) return false;
    if (got == 0) {
      packed_at_end = true;
      break;
    }
    packed_left += (size_t)got;
  }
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

// A legacy lzma stream has no magic, only a header: the properties byte
// (at most 224), a dictionary size of 2^n or 2^n + 2^(n-1) bytes, as every
// encoder writes it, and the size of the text, unknown (all ones) or below
// 256 GiB.  Text holds no zero bytes, so it never passes for one.
bool is_lzma_header(const unsigned char* p, size_t n) {
  if (n < LZMA_HEADER || p[0] > 224) return false;
  uint32_t dict = p[1] | (uint32_t)p[2] << 8 | (uint32_t)p[3] << 16 | (uint32_t)p[4] << 24;
  uint32_t low = dict & (0u - dict);  // its lowest set bit
  if (dict < 4096 || (dict != low && dict != low * 3)) return false;
  uint64_t size = 0;
  for (int k = 12; k >= 5; k--) size = size << 8 | p[k];
  return size == UINT64_MAX || size < (uint64_t)1 << 38;
}

bool start_lzma() {
  xz_stream = LZMA_STREAM_INIT;
  return lzma_alone_decoder(&xz_stream, UINT64_MAX) == LZMA_OK;
}

// xz data, which liblzma reads as concatenated streams itself, and legacy
// lzma streams, which are restarted here.
long read_lzma(char* buf, size_t n, bool legacy) {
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
    if (r == LZMA_STREAM_END && legacy) {
      if (!fill_packed_to(LZMA_HEADER)) return -1;
      if (packed_left == 0) {
        finished = true;
        break;
      }
      if (!is_lzma_header(packed_next, packed_left))
        return fail("the lzma data is damaged (bytes after its end)");
      size_t room = s.avail_out;
      lzma_end(&s);
      if (!start_lzma()) return fail("out of memory for the lzma decoder");
      s.next_out = (uint8_t*)buf + (n - room);
      s.avail_out = room;
      continue;
    }
    if (r == LZMA_STREAM_END) {
      finished = true;
      break;
    }
    if (r == LZMA_MEM_ERROR)
      return fail(legacy ? "out of memory for the lzma decoder"
                         : "out of memory for the xz decoder");
    if (r == LZMA_BUF_ERROR)
      return fail(legacy ? "the lzma data ends early" : "the xz data ends early");
    if (r != LZMA_OK)
      return fail(legacy ? "the lzma data is damaged" : "the xz data is damaged");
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

// libzstd goes on from one frame to the next by itself; the data ends well
// only where a frame ends.  Bytes after the last frame that start none are
// damage, as they are for the tool.
long read_zstd(char* buf, size_t n) {
  ZSTD_outBuffer out = {buf, n, 0};
  while (out.pos == 0) {
    if (!fill_packed()) return -1;
    ZSTD_inBuffer in = {packed_next, packed_left, 0};
    size_t r = ZSTD_decompressStream(zstd_stream, &out, &in);
    packed_next += in.pos;
    packed_left -= in.pos;
    if (ZSTD_isError(r))
      return fail(ZSTD_getErrorCode(r) == ZSTD_error_memory_allocation
                      ? "out of memory for the zstd decoder"
                      : "the zstd data is damaged");
    if (in.pos > 0 || out.pos > 0) {
      zstd_frame_done = r == 0;
    } else if (packed_at_end) {
      if (!zstd_frame_done) return fail("the zstd data ends early");
      finished = true;
      break;
    }
  }
  return (long)out.pos;
}

struct Refused {
  const char* error;
  unsigned char magic[6];
  size_t length;
};

// Compressed formats that are not read, told by their magic bytes.
const Refused refused_formats[] = {
    {"it holds lz4 data, which is not read (decompress it first)",
     {0x04, 0x22, 0x4d, 0x18}, 4},
    {"it holds lz4 data, which is not read (decompress it first)",
     {0x02, 0x21, 0x4c, 0x18}, 4},
    {"it is a 7z archive, which is not read (extract it first)",
     {'7', 'z', 0xbc, 0xaf, 0x27, 0x1c}, 6},
    {"it is a zip archive, which is not read (extract it first)",
     {'P', 'K', 0x03, 0x04}, 4},
    {"it holds lzip data, which is not read (decompress it first)",
     {'L', 'Z', 'I', 'P'}, 4},
    {"it holds compress (.Z) data, which is not read (decompress it first)",
     {0x1f, 0x9d}, 2},
};

Format sniff() {
  static const unsigned char xz_magic[6] = {0xfd, '7', 'z', 'X', 'Z', 0};
  if (head_length >= 6 && memcmp(head, xz_magic, 6) == 0) return XZ;
  if (head_length >= 3 && head[0] == 0x1f && head[1] == 0x8b && head[2] == 8)
    return GZIP;
  if (head_length >= 4 && head[0] == 'B' && head[1] == 'Z' && head[2] == 'h' &&
      head[3] >= '1' && head[3] <= '9')
    return BZIP2;
  // A zstd frame, or a skippable frame (magics 0x184D2A50 to 0x184D2A5F),
  // little-endian.
  if (head_length >= 4 && ((head[0] == 0x28 && head[1] == 0xb5 && head[2] == 0x2f &&
                            head[3] == 0xfd) ||
                           ((head[0] & 0xf0) == 0x50 && head[1] == 0x2a &&
                            head[2] == 0x4d && head[3] == 0x18)))
    return ZSTD;
  if (is_lzma_header(head, head_length)) return LZMA;
  for (const Refused& r : refused_formats) {
    if (head_length >= r.length && memcmp(head, r.magic, r.length) == 0) {
      error_text = r.error;
      return REFUSED;
    }
  }
  return PLAIN;
}

bool start_decoder() {
  switch (format) {
    case XZ:
      xz_stream = LZMA_STREAM_INIT;
      return lzma_stream_decoder(&xz_stream, UINT64_MAX, LZMA_CONCATENATED) ==
             LZMA_OK;
    case LZMA:
      return start_lzma();
    case GZIP:
      memset(&gz_stream, 0, sizeof gz_stream);
      return inflateInit2(&gz_stream, 16 + MAX_WBITS) == Z_OK;
    case BZIP2:
      memset(&bz_stream_state, 0, sizeof bz_stream_state);
      return BZ2_bzDecompressInit(&bz_stream_state, 0, 0) == BZ_OK;
    case ZSTD: {
      zstd_stream = ZSTD_createDStream();
      if (!zstd_stream) return false;
      // Frames made with a window beyond the library's default (zstd
      // --long) are read too, as xz data of any dictionary size is.
      ZSTD_bounds window = ZSTD_dParam_getBounds(ZSTD_d_windowLogMax);
      if (!ZSTD_isError(window.error))
        ZSTD_DCtx_setParameter(zstd_stream, ZSTD_d_windowLogMax, window.upperBound);
      zstd_frame_done = false;
      return true;
    }
    case PLAIN:
    case REFUSED:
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
  if (format == PLAIN || format == REFUSED) return;
  packed = (unsigned char*)checked_alloc(PACKED_SIZE, "the compressed input");
  if (!start_decoder()) {
    error_text = "out of memory for the decoder";
    source_close();
  }
}

long source_read(char* buf, size_t n) {
  if (error_text) return -1;
  if (n == 0) return 0;
  if (format == PLAIN) return raw_read((unsigned char*)buf, n);
  if (finished) return 0;
  switch (format) {
    case XZ:
      return read_lzma(buf, n, false);
    case LZMA:
      return read_lzma(buf, n, true);
    case GZIP:
      return read_gzip(buf, n);
    case BZIP2:
      return read_bzip2(buf, n);
    case ZSTD:
      return read_zstd(buf, n);
    case PLAIN:
    case REFUSED:
      break;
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
    case LZMA:
      lzma_end(&xz_stream);
      break;
    case GZIP:
      inflateEnd(&gz_stream);
      break;
    case BZIP2:
      if (!finished) BZ2_bzDecompressEnd(&bz_stream_state);
      break;
    case ZSTD:
      ZSTD_freeDStream(zstd_stream);
      zstd_stream = nullptr;
      break;
    case PLAIN:
    case REFUSED:
      break;
  }
  free(packed);
  packed = nullptr;
  format = PLAIN;
}
