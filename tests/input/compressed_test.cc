// Compressed input read to its end.  The formula ends long before the data
// does: the xz index and footer, the gzip CRC and length, the bzip2
// end-of-stream marker and the zstd checksum follow the last clause, and a file that is cut there
// or altered there must still be refused.  The files are made by the
// command-line tools, independently of the libraries the solver decodes with.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dimacs_check.h"
#include "no_leak_check.h"
#include "temp_dir.h"

namespace {

// The files of this test program, removed at its end.
std::string temp_dir() {
  static TempDir dir("solver-packed");
  return dir.path();
}

std::string path_of(const std::string& name) { return temp_dir() + "/" + name; }

void write_file(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary);
  f << content;
  f.close();
  if (!f) abort();
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void shell(const std::string& command) {
  if (system(command.c_str()) != 0) ADD_FAILURE() << "failed: " << command;
}

struct Tool {
  const char* name;     // the word of the error line
  const char* command;  // writes FILE + suffix next to FILE
  const char* suffix;
  int check_bytes;      // the last bytes that hold lengths and checksums
};

// gzip ends with CRC-32 and length; bzip2 with the end-of-stream magic and
// the combined CRC; xz with the block's check, the index and the footer;
// zstd with the frame's checksum.  Legacy lzma data has no check at all: it
// can only be cut.
const Tool kTools[] = {{"xz", "xz -k -f", ".xz", 40},
                       {"gzip", "gzip -k -f", ".gz", 8},
                       {"bzip2", "bzip2 -k -f", ".bz2", 10},
                       {"zstd", "zstd -q -k -f", ".zst", 8},
                       {"lzma", "xz --format=lzma -k -f", ".lzma", 0}};

// uf250-01 and then `trailer` lines of comment: the formula ends long
// before the data.  Returns the path of the plain file; the compressed
// forms (of every tool, or of `only`) sit next to it.
std::string make_files(const std::string& name, int trailer,
                       const char* only = nullptr) {
  std::string text = read_file(std::string(TEST_DATA_DIR) + "/real/uf250-01.cnf");
  std::string line = "c a comment after the last clause, which no one reads\n";
  text.reserve(text.size() + line.size() * trailer);
  for (int i = 0; i < trailer; i++) text += line;
  std::string plain = path_of(name);
  write_file(plain, text);
  for (const Tool& t : kTools)
    if (!only || std::string(only) == t.name)
      shell(std::string(t.command) + " " + plain);
  return plain;
}

// One error line that names the file and says that it cannot be read,
// status 255, and no status line.
void expect_refused(const std::string& path, const Tool& tool, const std::string& what) {
  SolverRun r = run_args({path, "1"});
  std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << what << "\n" << r.out.substr(0, 300);
  EXPECT_EQ(lines[0].rfind("c error: " + path + ":", 0), 0u) << what << ": " << lines[0];
  EXPECT_NE(lines[0].find(std::string("the file cannot be read: the ") + tool.name + " data"),
            std::string::npos)
      << what << ": " << lines[0];
  EXPECT_EQ(r.status, 255) << what;
}

TEST(CompressedToTheEnd, IntactDataReadsAsThePlainFile) {
  std::string plain = make_files("intact.cnf", 20000);
  SolverRun expected = run_args({plain, "2"});
  ASSERT_EQ(expected.status, 0);
  for (const Tool& t : kTools) {
    SolverRun r = run_args({plain + t.suffix, "2"});
    EXPECT_EQ(r.status, 0) << t.name;
    EXPECT_EQ(r.out, expected.out) << t.name;
  }
}

TEST(CompressedToTheEnd, CutAtTheEnd) {
  std::string plain = make_files("cut.cnf", 2000);
  for (const Tool& t : kTools) {
    std::string packed = read_file(plain + t.suffix);
    std::string path = path_of(std::string("cut") + t.suffix);
    for (int cut = 1; cut <= 40; cut++) {
      write_file(path, packed.substr(0, packed.size() - cut));
      expect_refused(path, t, std::string(t.name) + " cut by " + std::to_string(cut));
    }
  }
}

TEST(CompressedToTheEnd, AlteredChecks) {
  std::string plain = make_files("altered.cnf", 2000);
  for (const Tool& t : kTools) {
    std::string packed = read_file(plain + t.suffix);
    std::string path = path_of(std::string("altered") + t.suffix);
    for (int back = 1; back <= t.check_bytes; back++) {
      std::string changed = packed;
      // The high bit of the last byte: its low bits may be padding.
      changed[changed.size() - back] ^= back == 1 ? 0x80 : 0x01;
      write_file(path, changed);
      expect_refused(path, t, std::string(t.name) + " byte -" + std::to_string(back));
    }
  }
}

// Ten megabytes of comment after the formula, and the CRC of the gzip data
// altered (as when the text before it was altered): gzip -t and the solver
// both refuse it.
TEST(CompressedToTheEnd, AlteredBeforeALongTrailer) {
  std::string plain = make_files("long.cnf", 200000, "gzip");
  std::string packed = read_file(plain + ".gz");
  packed[packed.size() - 8] ^= 0x01;
  std::string path = path_of("long-altered.gz");
  write_file(path, packed);
  EXPECT_NE(system(("gzip -t " + path + " 2>/dev/null").c_str()), 0);
  expect_refused(path, kTools[1], "gzip CRC");
}

// A pipe that hands out the first bytes one at a time, as a slow writer
// does: the format is still told from them, and none is read twice.
TEST(CompressedToTheEnd, SlowPipe) {
  std::string plain = make_files("slow.cnf", 10);
  SolverRun expected = run_args({plain, "3"});
  ASSERT_EQ(expected.status, 0);
  std::string fifo = path_of("fifo");
  std::vector<std::string> files = {plain};
  for (const Tool& t : kTools) files.push_back(plain + t.suffix);
  for (const std::string& file : files) {
    {
      unlink(fifo.c_str());
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      std::string bytes = read_file(file);
      std::thread writer([&] {
        int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        for (size_t i = 0; i < bytes.size();) {
          size_t n = i < 3 ? 1 : bytes.size() - i;
          ssize_t w = write(fd, bytes.data() + i, n);
          if (w <= 0) break;
          i += (size_t)w;
          if (i <= 3) usleep(20000);
        }
        close(fd);
      });
      RunOptions options;
      options.stdin_path = fifo;
      SolverRun r = run_args({"-", "3"}, options);
      writer.join();
      EXPECT_EQ(r.out, expected.out) << file;
    }
  }
}

}  // namespace
