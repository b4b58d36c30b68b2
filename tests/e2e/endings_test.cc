// The solver binary on compressed and piped input, and stopped by signals.
// The compressed files are made by the command-line tools xz, gzip and
// bzip2, independently of the libraries the solver reads them with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dimacs_check.h"
#include "planted.h"

namespace {

std::string temp_dir() {
  static std::string dir = [] {
    char templ[] = "/tmp/solver_endings_XXXXXX";
    return std::string(mkdtemp(templ));
  }();
  return dir;
}

std::string write_file(const std::string& name, const std::string& text) {
  std::string path = temp_dir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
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

// A child running the solver with its standard output on a pipe and its
// standard input from a file (or /dev/null).
struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child spawn(const std::vector<std::string>& args,
            const std::string& input = "/dev/null") {
  Child child;
  int fds[2];
  if (pipe(fds) != 0) return child;
  child.pid = fork();
  if (child.pid == 0) {
    // A shell starts background jobs with SIGINT ignored, and the solver
    // keeps an ignored signal ignored: give it the default dispositions.
    for (int sig : {SIGINT, SIGTERM, SIGXCPU}) signal(sig, SIG_DFL);
    int in = open(input.c_str(), O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(SOLVER_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(SOLVER_BINARY, argv.data());
    _exit(127);
  }
  close(fds[1]);
  child.out = fds[0];
  return child;
}

// Reads at most `limit` bytes, or everything when limit is 0.
std::string drain(int fd, size_t limit = 0) {
  std::string text;
  char buf[4096];
  while (limit == 0 || text.size() < limit) {
    size_t want = limit == 0 || limit - text.size() > sizeof buf
                      ? sizeof buf
                      : limit - text.size();
    ssize_t got = read(fd, buf, want);
    if (got <= 0) break;
    text.append(buf, got);
  }
  return text;
}

struct Ending {
  std::string out;
  int status;  // as waitpid() reports it
};

// Collects the rest of the output and the status.  A child that is still
// running after a minute is killed, so that a fault fails the test rather
// than hanging it.
Ending finish(Child& child) {
  Ending e;
  pid_t pid = child.pid;
  std::thread guard([pid] {
    for (int i = 0; i < 600; i++) {
      siginfo_t info = {};
      if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
          info.si_pid != 0)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
  });
  e.out = drain(child.out);
  close(child.out);
  waitpid(pid, &e.status, 0);
  guard.join();
  return e;
}

Ending run(const std::vector<std::string>& args,
           const std::string& input = "/dev/null") {
  Child child = spawn(args, input);
  return finish(child);
}

// Every clause over three variables: no model, and every try runs its
// whole budget, so only a signal ends the run.
const char* const kNoModel =
    "p cnf 3 8\n1 2 3 0\n1 2 -3 0\n1 -2 3 0\n1 -2 -3 0\n"
    "-1 2 3 0\n-1 2 -3 0\n-1 -2 3 0\n-1 -2 -3 0\n";

TEST(CompressedInput, EveryFormAndStdinGiveThePlainOutput) {
  PlantedOptions options{400, 1700};
  options.seed = 11;
  options.units = 5;
  std::string plain = write_file("planted.cnf", planted_cnf(options));
  shell("xz -k " + plain + " && gzip -k " + plain + " && bzip2 -k " + plain);
  Cnf cnf;
  std::string error;
  ASSERT_TRUE(read_cnf(plain, cnf, error)) << error;

  for (const char* seed : {"1", "5"}) {
    Ending expected = run({plain, seed});
    ASSERT_EQ(expected.status, 0);
    ASSERT_EQ(check_output(cnf, expected.out), "");
    for (const char* suffix : {".xz", ".gz", ".bz2"}) {
      Ending got = run({plain + suffix, seed});
      EXPECT_EQ(got.status, 0) << suffix;
      EXPECT_EQ(got.out, expected.out) << suffix;
      // Told by the bytes, not the name, and piped as well.
      std::string renamed = temp_dir() + "/renamed" + suffix + ".cnf";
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
  Ending expected = run({whole, "3"});
  ASSERT_EQ(expected.status, 0);
  for (const char* tool : {"xz", "gzip", "bzip2"}) {
    std::string joined = temp_dir() + "/joined." + tool;
    shell(std::string(tool) + " -c " + head + " > " + joined + " && " + tool +
          " -c " + tail + " >> " + joined);
    EXPECT_EQ(run({joined, "3"}).out, expected.out) << tool;
  }
}

TEST(CompressedInput, DamagedOrTruncatedDataIsAnError) {
  PlantedOptions options{300, 1200};
  std::string plain = write_file("damaged.cnf", planted_cnf(options));
  shell("xz -k " + plain + " && gzip -k " + plain + " && bzip2 -k " + plain);
  struct Case {
    const char* suffix;
    const char* format;
  };
  for (Case c : {Case{".xz", "xz"}, Case{".gz", "gzip"}, Case{".bz2", "bzip2"}}) {
    std::string packed = read_file(plain + c.suffix);
    std::string cut = write_file(std::string("cut") + c.suffix,
                                 packed.substr(0, packed.size() / 2));
    std::string flipped = packed;
    flipped[packed.size() / 3] ^= 0x55;
    std::string bad = write_file(std::string("bad") + c.suffix, flipped);

    Ending e = run({cut, "1"});
    EXPECT_EQ(WEXITSTATUS(e.status), 255) << c.suffix;
    EXPECT_EQ(e.out.rfind("c error: " + cut + ":", 0), 0u) << e.out;
    EXPECT_NE(e.out.find(std::string("the ") + c.format + " data ends early"),
              std::string::npos)
        << e.out;
    EXPECT_EQ(split_lines(e.out).size(), 1u) << e.out;

    e = run({bad, "1"});
    EXPECT_EQ(WEXITSTATUS(e.status), 255) << c.suffix;
    EXPECT_EQ(e.out.rfind("c error: " + bad + ":", 0), 0u) << e.out;
    EXPECT_EQ(split_lines(e.out).size(), 1u) << e.out;
  }
}

TEST(StdinInput, ErrorsNameStandardInput) {
  std::string file = write_file("stdin_bad.cnf", "p cnf 2 1\n1 3 0\n");
  Ending e = run({"-", "1"}, file);
  EXPECT_EQ(WEXITSTATUS(e.status), 255);
  EXPECT_EQ(e.out.rfind("c error: <stdin>:2:", 0), 0u) << e.out;
}

TEST(Signals, StopARunWithUnknownAndEndByTheSignal) {
  std::string file = write_file("no_model.cnf", kNoModel);
  for (int sig : {SIGTERM, SIGINT, SIGXCPU}) {
    Child child = spawn({file, "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child.pid, sig);
    Ending e = finish(child);
    ASSERT_TRUE(WIFSIGNALED(e.status)) << sig;
    EXPECT_EQ(WTERMSIG(e.status), sig);
    EXPECT_EQ(e.out, "s UNKNOWN\n") << sig;
  }
}

// A model larger than the pipe: the solver blocks inside it until the
// reader goes on.  A signal that arrives then lets it finish the model,
// adds no second status line, and ends the run.
TEST(Signals, AModelBeingPrintedIsFinishedFirst) {
  PlantedOptions options{60000, 200000};
  options.seed = 5;
  std::string file = write_file("large.cnf", planted_cnf(options));
  Cnf cnf;
  std::string error;
  ASSERT_TRUE(read_cnf(file, cnf, error)) << error;

  Child child = spawn({file, "2"});
  std::string out = drain(child.out, 4096);
  ASSERT_EQ(out.rfind("s SATISFIABLE\n", 0), 0u) << out.substr(0, 200);
  // Give the solver time to fill the pipe and block in the model.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(child.pid, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Ending e = finish(child);
  out += e.out;
  ASSERT_TRUE(WIFSIGNALED(e.status));
  EXPECT_EQ(WTERMSIG(e.status), SIGTERM);
  EXPECT_EQ(check_output(cnf, out), "");
  EXPECT_EQ(out.find("s UNKNOWN"), std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  std::string cleanup = "rm -rf " + temp_dir();
  if (system(cleanup.c_str()) != 0) return 1;
  return result;
}
