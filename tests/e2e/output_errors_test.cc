// Standard output that cannot take the solver's lines: a full device, a
// closed descriptor, a pipe whose reader is gone while SIGPIPE is ignored,
// and a full file system.  None of them may end with success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "dimacs_check.h"
#include "temp_dir.h"

namespace {

const std::string kData = TEST_DATA_DIR;
const std::string kUf50 = kData + "/../../examples/uf50-01.cnf";
const std::string kNoModel = kData + "/../../examples/no-model.cnf";

// Removed with everything in it when the test program ends.
const TempDir& temp_dir() {
  static TempDir dir("solver-output");
  return dir;
}

enum class Sink { DEV_FULL, CLOSED, BROKEN_PIPE, FILE };

struct Ending {
  int status = -1;  // exit status, -1 when killed
  int signal = 0;
  std::string err;
};

// Runs the solver with standard output on `sink` (the file `path` for
// FILE) and collects standard error and the ending.  A child that runs
// longer than a minute is killed.
Ending run_into(Sink sink, const std::vector<std::string>& args,
                const std::string& path = "", long long file_limit = -1) {
  Ending e;
  int err_fds[2], out_fds[2];
  if (pipe(err_fds) != 0 || pipe(out_fds) != 0) return e;
  // The reader of the pipe is gone before the solver starts: closed here,
  // before the fork, it can be in no process, so that no write can land
  // in the pipe before the close (as one did when the parent closed it
  // after the fork and the child was quicker).
  close(out_fds[0]);
  out_fds[0] = -1;
  pid_t pid = fork();
  if (pid == 0) {
    for (int sig : {SIGINT, SIGTERM, SIGXCPU}) signal(sig, SIG_DFL);
    if (file_limit >= 0) {
      // Writes past the limit fail with EFBIG instead of a signal.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {(rlim_t)file_limit, (rlim_t)file_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    signal(SIGPIPE, sink == Sink::BROKEN_PIPE ? SIG_IGN : SIG_DFL);
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, STDIN_FILENO);
    dup2(err_fds[1], STDERR_FILENO);
    switch (sink) {
      case Sink::DEV_FULL: dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO); break;
      case Sink::CLOSED: close(STDOUT_FILENO); break;
      case Sink::BROKEN_PIPE: dup2(out_fds[1], STDOUT_FILENO); break;
      case Sink::FILE:
        dup2(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
        break;
    }
    for (int fd : {err_fds[0], err_fds[1], out_fds[1]}) close(fd);
    std::vector<char*> argv{const_cast<char*>(SOLVER_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(SOLVER_BINARY, argv.data());
    _exit(127);
  }
  close(out_fds[1]);
  close(err_fds[1]);
  std::thread guard([pid] {
    for (int i = 0; i < 6000; i++) {
      siginfo_t info = {};
      if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
  });
  char buf[4096];
  for (ssize_t n; (n = read(err_fds[0], buf, sizeof buf)) > 0;) e.err.append(buf, n);
  close(err_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  guard.join();
  if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

// Every ending that writes to standard output: a model, a model that is
// cut short by the time limit's end, the status line alone, the version,
// and the immediate ending of a time limit that passes while reading.
TEST(OutputErrors, EveryEndingReportsTheFailedWrite) {
  std::string fifo = temp_dir().path("never");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Sinks {
    Sink sink;
    const char* reason;
  };
  const std::vector<std::vector<std::string>> runs = {
      {kUf50, "1"},
      {"-n", kUf50, "1"},
      {"--tries=1", "--cutoff=100", kNoModel},
      {"-v", "--tries=1", "--cutoff=100", kNoModel},
      {"--version"},
      {"-t", "0.2", fifo},
  };
  for (Sinks s : {Sinks{Sink::DEV_FULL, "No space left on device"},
                  Sinks{Sink::CLOSED, "Bad file descriptor"},
                  Sinks{Sink::BROKEN_PIPE, "Broken pipe"}}) {
    for (const std::vector<std::string>& args : runs) {
      SCOPED_TRACE(std::string(s.reason) + ": " + args[0] + " " + args.back());
      Ending e = run_into(s.sink, args);
      EXPECT_EQ(e.signal, 0);
      EXPECT_EQ(e.status, 255);
      EXPECT_EQ(e.err, std::string("c error: cannot write the output: ") + s.reason + "\n");
    }
  }
}

// A run without limits whose reader is gone (SIGPIPE ignored): its first
// line fails, and the run ends there instead of searching on.
TEST(OutputErrors, TheFirstFailedWriteEndsTheRun) {
  auto start = std::chrono::steady_clock::now();
  Ending e = run_into(Sink::BROKEN_PIPE, {"-v", kNoModel});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(e.signal, 0);
  EXPECT_EQ(e.status, 255);
  EXPECT_EQ(e.err, "c error: cannot write the output: Broken pipe\n");
  EXPECT_LT(seconds, 10.0);
}

// A file that takes every line but the last value line: the write of that
// line fails on its own, and the run must say so.
TEST(OutputErrors, TheLastValueLineIsCheckedToo) {
  SolverRun whole = run_args({kUf50, "1"});
  ASSERT_EQ(whole.status, 0);
  ASSERT_GT(whole.out.size(), 4u);
  size_t last_line = whole.out.rfind('\n', whole.out.size() - 2) + 1;
  ASSERT_EQ(whole.out.compare(last_line, 2, "v "), 0) << whole.out;
  std::string out = temp_dir().path("out");
  Ending e = run_into(Sink::FILE, {kUf50, "1"}, out, (long long)last_line);
  EXPECT_EQ(e.signal, 0);
  EXPECT_EQ(e.status, 255);
  EXPECT_EQ(e.err, "c error: cannot write the output: File too large\n");
  std::ifstream written(out, std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, whole.out.substr(0, last_line));
}

// A file system that fills up in the middle of the model.  Mounting a
// small tmpfs needs privileges; without them the test is skipped.
TEST(OutputErrors, AFullFileSystemCutsNoModelSilently) {
  TempDir tmp("solver-tmpfs");
  std::string dir = tmp.path("mount");
  mkdir(dir.c_str(), 0700);
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << strerror(errno);
  // A model of some 60 kB, more than the file system holds.
  std::string cnf_path = tmp.write("model.cnf", "p cnf 10000 1\n1 2 0\n");
  Ending e = run_into(Sink::FILE, {cnf_path, "1"}, dir + "/out");
  struct stat st = {};
  stat((dir + "/out").c_str(), &st);
  umount(dir.c_str());
  EXPECT_GT(st.st_size, 0);
  EXPECT_EQ(e.status, 255);
  EXPECT_EQ(e.err, "c error: cannot write the output: No space left on device\n");
}

}  // namespace
