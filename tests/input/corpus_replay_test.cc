// Replays the reader's fuzz corpus through the same steps as the fuzz target
// (reader_steps.h), file by file, so that the sanitizer build keeps checking
// every path the fuzzer once found.  What a read leaves in the store must
// keep the reader's rules, every refusal must name the input, and reading
// from a pipe must give what reading from the file gives.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader_steps.h"
#include "solver.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> corpus_files() {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(CORPUS_DIR))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The solver writes to standard output; send it to /dev/null meanwhile.
class QuietStdout {
 public:
  QuietStdout() {
    fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    close(devnull);
  }
  ~QuietStdout() {
    fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// What one read left behind, for comparing the two ways of reading.
struct Outcome {
  int ok;
  std::string breach;  // what the store check found, if anything
  std::string error;
  int vars, clauses, empty;
  size_t records;
  bool operator==(const Outcome& o) const {
    return ok == o.ok && error == o.error && vars == o.vars &&
           clauses == o.clauses && empty == o.empty && records == o.records;
  }
};

Outcome replay(int fd, const std::string& name) {
  Outcome r;
  const char* breach = nullptr;
  {
    QuietStdout quiet;
    r.ok = run_reader_steps(fd, name.c_str(), &breach);
  }
  r.breach = breach ? breach : "";
  r.error = read_error_line;
  r.vars = num_vars;
  r.clauses = num_clauses;
  r.empty = first_empty_clause;
  r.records = clause_block_records;
  reset_solver();
  return r;
}

TEST(CorpusReplay, EveryFileReadsOrIsRefusedWithItsName) {
  std::vector<std::string> files = corpus_files();
  ASSERT_FALSE(files.empty()) << "no corpus in " << CORPUS_DIR;
  int read = 0, refused = 0;
  const std::string capacity = "the size of instance exceeds out limitation";
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)),
                      std::istreambuf_iterator<char>());
    int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Outcome from_file = replay(fd, file);
    close(fd);
    EXPECT_EQ(from_file.breach, "");
    if (from_file.ok == 1) {
      read++;
    } else {
      refused++;
      std::string named = "c error: " + file + ":";
      EXPECT_TRUE(from_file.error.compare(0, named.size(), named) == 0 ||
                  from_file.error.compare(0, capacity.size(), capacity) == 0)
          << from_file.error;
    }
    // From a pipe the reader cannot see the size, and must read the same.
    int pipe_end =
        pipe_with(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (pipe_end >= 0) {
      Outcome from_pipe = replay(pipe_end, file);
      close(pipe_end);
      EXPECT_EQ(from_pipe.breach, "");
      EXPECT_TRUE(from_pipe == from_file)
          << "file: " << from_file.ok << " " << from_file.error
          << "\npipe: " << from_pipe.ok << " " << from_pipe.error;
    }
  }
  // The corpus holds both kinds; a replay that reads nothing tests little.
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
