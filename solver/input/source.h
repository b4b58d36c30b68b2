// The bytes of an instance: a plain file or pipe, or xz, legacy lzma, gzip,
// bzip2 or zstd data that is decompressed as it is read.  The format is told
// by its first bytes, never by the file's name; other compressed formats
// (lz4, 7z, zip, lzip, compress) are refused by name.
#pragma once

#include <cstddef>

// Starts reading from fd.  The first bytes are read here to tell the
// format; a failure to read them, or a format that is not read, is reported
// by the first source_read().
void source_open(int fd);

// Up to n bytes of the instance into buf: the count, 0 at the end of the
// data, or -1 when the input cannot be read, with source_error() saying why.
long source_read(char* buf, size_t n);
const char* source_error();

// Compressed data is decoded on to the end of its last stream, so that the
// checks at its end (the xz index and footer, the gzip CRC and length, the
// bzip2 end-of-stream marker, the zstd checksum) are verified even when the
// reader stops before, at SATLIB's '%' line; the text is decoded into
// scratch and dropped.  Plain input is left as the reader left it.  False
// when the data is damaged or truncated, with source_error() saying why.
bool source_finish(char* scratch, size_t n);

// Releases the decoder.
void source_close();
