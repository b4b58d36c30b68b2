// The solver binary on compressed and piped input.  The compressed files
// are made by the command-line tools xz, gzip, bzip2 and zstd,
// independently of the libraries the solver reads them with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dimacs_check.h"
#include "planted.h"
#include "temp_dir.h"

namespace {

const TempDir& temp_dir() {
  static TempDir dir("solver-compressed");
  return dir;
}

std::string write_file(const std::string& name, const std::string& text) {
  return temp_dir().write(name, text);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `command` in a shell over paths this test made itself.
void shell(const std::string& command) {
  ASSERT_EQ(system(command.c_str()), 0) << command;
}

// Some forty runs: without the sanitizer build's leak check at exit, which
// costs most of a second each and is made by the other end-to-end tests.
SolverRun run(const std::vector<std::string>& args,
              const std::string& input = "/dev/null") {
  RunOptions options;
  options.stdin_path = input;
  options.timeout_seconds = 60;
  options.leak_check = false;
  return run_args(args, options);
}

// Each compressed form of FILE, written to FILE + suffix by the tool.
struct Form {
  const char* suffix;
  const char* command;  // reads standard input, writes standard output
};
const Form kForms[] = {
    {".xz", "xz"},        {".lzma", "xz --format=lzma"}, {".gz", "gzip"},
    {".bz2", "bzip2"},    {".zst", "zstd -q"},
    // Blocks of 100 kB instead of 900 kB: the decoder sizes itself by the
    // block size of the data.
    {".1.bz2", "bzip2 -1"},
};

void compress(const std::string& plain) {
  for (const Form& f : kForms)
    shell(std::string(f.command) + " < " + plain + " > " + plain + f.suffix);
}

TEST(CompressedInput, EveryFormAndStdinGiveThePlainOutput) {
  PlantedOptions options{400, 1700};
  options.seed = 11;
  options.units = 5;
  std::string plain = write_file("planted.cnf", planted_cnf(options));
  compress(plain);
  Cnf cnf;
  std::string error;
  ASSERT_TRUE(read_cnf(plain, cnf, error)) << error;

  for (const char* seed : {"1", "5"}) {
    SolverRun expected = run({plain, seed});
    ASSERT_EQ(expected.status, 0);
    ASSERT_EQ(check_output(cnf, expected.out), "");
    for (const Form& f : kForms) {
      const std::string suffix = f.suffix;
      SolverRun got = run({plain + suffix, seed});
      EXPECT_EQ(got.status, 0) << suffix;
      EXPECT_EQ(got.out, expected.out) << suffix;
      // Told by the bytes, not the name, and piped as well.
      std::string renamed = temp_dir().path(std::string("renamed") + suffix + ".cnf");
      shell("cp " + plain + suffix + " " + renamed);
      EXPECT_EQ(run({renamed, seed}).out, expected.out) << suffix;
      EXPECT_EQ(run({"-", seed}, plain + suffix).out, expected.out) << suffix;
    }
    EXPECT_EQ(run({"-", seed}, plain).out, expected.out);
  }
}

TEST(CompressedInput, ConcatenatedStreamsReadAsOne) {
  std::string head = write_file("head.cnf", "p cnf 3 2\n1 2 0\n");
  std::string tail = write_file("tail.cnf", "-1 3 0\n");
  std::string whole = write_file("whole.cnf", read_file(head) + read_file(tail));
  SolverRun expected = run({whole, "3"});
  ASSERT_EQ(expected.status, 0);
  for (const Form& f : kForms) {
    std::string joined = temp_dir().path(std::string("joined") + f.suffix);
    shell(std::string(f.command) + " < " + head + " > " + joined + " && " + f.command +
          " < " + tail + " >> " + joined);
    EXPECT_EQ(run({joined, "3"}).out, expected.out) << f.command;
  }
}

TEST(CompressedInput, DamagedOrTruncatedDataIsAnError) {
  PlantedOptions options{300, 1200};
  std::string plain = write_file("damaged.cnf", planted_cnf(options));
  compress(plain);
  struct Case {
    const char* suffix;
    const char* format;
  };
  for (Case c : {Case{".xz", "xz"}, Case{".lzma", "lzma"}, Case{".gz", "gzip"},
                 Case{".bz2", "bzip2"}, Case{".1.bz2", "bzip2"}, Case{".zst", "zstd"}}) {
    std::string packed = read_file(plain + c.suffix);
    std::string cut = write_file(std::string("cut") + c.suffix,
                                 packed.substr(0, packed.size() / 2));
    std::string flipped = packed;
    flipped[packed.size() / 3] ^= 0x55;
    std::string bad = write_file(std::string("bad") + c.suffix, flipped);

    SolverRun e = run({cut, "1"});
    EXPECT_EQ(e.status, 255) << c.suffix;
    EXPECT_EQ(e.out.rfind("c error: " + cut + ":", 0), 0u) << e.out;
    EXPECT_NE(e.out.find(std::string("the ") + c.format + " data ends early"),
              std::string::npos)
        << e.out;
    EXPECT_EQ(split_lines(e.out).size(), 1u) << e.out;

    e = run({bad, "1"});
    EXPECT_EQ(e.status, 255) << c.suffix;
    EXPECT_EQ(e.out.rfind("c error: " + bad + ":", 0), 0u) << e.out;
    EXPECT_EQ(split_lines(e.out).size(), 1u) << e.out;
  }
}

// Compressed formats that are not read are refused by name, on the first
// line, however the file is named.
TEST(CompressedInput, OtherFormatsAreNamed) {
  const struct {
    const char* format;
    std::string bytes;
  } cases[] = {
      {"lz4", std::string("\x04\x22\x4d\x18\x64\x40\xa7", 7)},
      {"lz4", std::string("\x02\x21\x4c\x18\x10\x00\x00\x00", 8)},
      {"7z", std::string("7z\xbc\xaf\x27\x1c\x00\x04", 8)},
      {"zip", std::string("PK\x03\x04\x14\x00\x00\x00", 8)},
      {"lzip", std::string("LZIP\x01\x0c", 6)},
      {"compress", std::string("\x1f\x9d\x90p cnf", 8)},
  };
  for (const auto& c : cases) {
    std::string path = write_file("packed.cnf", c.bytes + std::string(100, 'x'));
    SolverRun e = run({path, "1"});
    EXPECT_EQ(e.status, 255) << c.format;
    ASSERT_EQ(split_lines(e.out).size(), 1u) << e.out;
    EXPECT_EQ(e.out.rfind("c error: " + path + ":1: the file cannot be read: ", 0), 0u)
        << e.out;
    EXPECT_NE(e.out.find(std::string(" ") + c.format + " "), std::string::npos) << e.out;
  }
}

TEST(StdinInput, ErrorsNameStandardInput) {
  std::string file = write_file("stdin_bad.cnf", "p cnf 2 1\n1 3 0\n");
  SolverRun e = run({"-", "1"}, file);
  EXPECT_EQ(e.status, 255);
  EXPECT_EQ(e.out.rfind("c error: <stdin>:2:", 0), 0u) << e.out;
}

}  // namespace
