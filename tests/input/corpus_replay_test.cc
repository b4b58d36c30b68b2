// Replays the corpora of the fuzz targets through the same steps as the
// targets, file by file, so that the sanitizer build keeps checking every
// path the fuzzers once found.  The reader's (reader_steps.h): what a read
// leaves in the store must keep the reader's rules, every refusal must name
// the input, and reading from a pipe must give what reading from the file
// gives.  The whole run's (run_steps.h) and the option parser's
// (options_steps.h): every check of their steps must hold.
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

#include "options_steps.h"
#include "reader_steps.h"
#include "run_steps.h"
#include "formula/store.h"
#include "run/reset.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> corpus_files(const char* dir = CORPUS_DIR) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string file_bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const uint8_t* bytes_of(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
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
  r.records = clause_codes_used;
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
    std::string bytes = file_bytes(file);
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
    int pipe_end = pipe_with(bytes_of(bytes), bytes.size());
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

TEST(CorpusReplay, WholeRunsHoldEveryCheck) {
  std::vector<std::string> files = corpus_files(RUN_CORPUS_DIR);
  ASSERT_FALSE(files.empty()) << "no corpus in " << RUN_CORPUS_DIR;
  RunTally tally;
  for (const std::string& file : files) {
    std::string bytes = file_bytes(file);
    std::string fault;
    {
      QuietStdout quiet;
      fault = run_steps(bytes_of(bytes), bytes.size(), &tally);
    }
    reset_solver();
    EXPECT_EQ(fault, "") << file;
  }
  printf("%zu inputs: %d read, %d compared with the independent reader, %d searched, "
         "%d models checked\n",
         files.size(), tally.read, tally.compared, tally.searched, tally.models);
  // Searches that end with models checked by both checkers, and refusals.
  EXPECT_GT(tally.models, 0);
  EXPECT_GT(tally.searched, 0);
  EXPECT_LT(tally.read, (int)files.size());
}

TEST(CorpusReplay, OptionParsesKeepTheirPromises) {
  std::vector<std::string> files = corpus_files(OPTIONS_CORPUS_DIR);
  ASSERT_FALSE(files.empty()) << "no corpus in " << OPTIONS_CORPUS_DIR;
  int endings[3] = {0, 0, 0};  // the run goes on, an answer, a refusal
  for (const std::string& file : files) {
    std::string bytes = file_bytes(file);
    int status = 0;
    EXPECT_EQ(options_steps(bytes_of(bytes), bytes.size(), &status), "") << file;
    endings[status == -1 ? 0 : status == 0 ? 1 : 2]++;
  }
  for (int n : endings) EXPECT_GT(n, 0);
}

}  // namespace
