// The shared assignment between processes: every copy a reader keeps is
// one assignment that a writer published whole, while writers in other
// processes publish as fast as they can.
#include <signal.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "engine.h"
#include "engine/shared_assignment.h"
#include "run/cooperation.h"
#include "run/options.h"
#include "walks/walk.h"

namespace {

// The value of variable v in the k-th published assignment: a pattern in
// which any two assignments differ in about half the variables, so a copy
// that mixes two of them cannot pass for either.
int pattern(int k, int v) {
  uint32_t h = (uint32_t)k * 2654435761u ^ (uint32_t)v * 2246822519u;
  h ^= h >> 15;
  h *= 2654435761u;
  return (int)((h >> 13) & 1);
}

double seconds_now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Reads every new copy from the area into `copy` for a second, and longer
// until `enough` are kept (20 s at most), and hands each one's count to
// `take`.  Returns the copies kept.
template <typename Take>
int read_copies(shared_assignment* area, std::vector<unsigned char>& copy, int enough,
                Take take) {
  uint64_t seen = 0;
  int kept = 0;
  const double start = seconds_now();
  for (double elapsed = 0; elapsed < 1 || (kept < enough && elapsed < 20);) {
    elapsed = seconds_now() - start;
    int count;
    if (!shared_assignment_read(area, copy.data(), &seen, &count)) continue;
    take(count);
    kept++;
  }
  return kept;
}

TEST(SharedAssignment, ReadersNeverKeepAHalfWrittenCopy) {
  const int vars = 20000;  // a copy of 313 words: long enough to be overtaken
  shared_assignment* area = shared_assignment_create(vars);
  ASSERT_NE(area, nullptr);
  // Two writers, one with the odd numbers and one with the even, so that
  // they also contend for the area with each other.
  std::vector<pid_t> writers;
  for (int parity = 0; parity < 2; parity++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::vector<unsigned char> values(vars + 1);
      for (int k = 2 + parity;; k += 2) {
        for (int v = 1; v <= vars; v++) values[v] = pattern(k, v);
        shared_assignment_publish(area, values.data(), 1, k, 0);
        // A short pause, as the walks publish between chunks: writers
        // without one can starve a reader on a loaded machine, which says
        // nothing about whether its copies are whole.
        usleep(20);
      }
    }
    writers.push_back(pid);
  }
  // The reader is a process of its own too: it maps the area by its
  // descriptor, as the engine program does.
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    shared_assignment* mine = shared_assignment_map(shared_assignment_fd(area));
    if (!mine) _exit(3);
    std::vector<unsigned char> copy(vars + 1);
    int kept = read_copies(mine, copy, 50, [&](int k) {
      for (int v = 1; v <= vars; v++)
        if (copy[v] != pattern(k, v)) _exit(1);  // a mixed copy
    });
    _exit(kept >= 50 ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  for (pid_t w : writers) {
    kill(w, SIGKILL);
    waitpid(w, nullptr, 0);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 1) << "a copy mixed two assignments";
  EXPECT_NE(WEXITSTATUS(status), 2) << "too few copies were read to tell";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  shared_assignment_close(area);
}

// The clauses of the formula that the values leave unsatisfied.
int unsatisfied(const Cnf& cnf, const std::vector<unsigned char>& values) {
  int count = 0;
  for (const std::vector<int>& clause : cnf.clauses) {
    bool satisfied = false;
    for (int lit : clause) satisfied = satisfied || values[lit > 0 ? lit : -lit] == (lit > 0);
    count += !satisfied;
  }
  return count;
}

// The path of the parallel mode: the area that the mode prepares for the
// engine, two walks of the table (cc and prob, whose assignments lie at
// other strides) publishing through the hook they call between chunks,
// each in a process of its own, and a reader in a third.  Every copy the
// reader keeps leaves unsatisfied exactly the clauses of the formula that
// its count says: a copy mixed from two assignments, or one published
// apart from its count, would not.
TEST(SharedAssignment, WalksPublishWholeAssignmentsWithTheirCounts) {
  // Large enough that the walks find new minima for a while, and with
  // units, so that the fixed variables are published too.
  std::string text = gen_ksat(4000, 17000, 3);
  text.replace(text.find("p cnf 4000 17000"), 16, "p cnf 4000 17002");
  text += "1 0\n-2 0\n";
  Cnf cnf;
  std::string error;
  ASSERT_TRUE(parse_cnf(text, cnf, error)) << error;
  load(text);
  run_options o;
  o.jobs = 2;
  o.walk_list[0] = &cc_walk;
  o.walk_list[1] = &prob_walk;
  o.walk_list[2] = &cdcl_walk;
  o.listed_walks = 3;
  o.share = SHARE_PHASES;
  ASSERT_EQ(sharing_directions(o), SHARE_PHASES);
  ASSERT_TRUE(prepare_sharing(o));
  shared_assignment* best = sharing_best_area();
  ASSERT_NE(best, nullptr);
  walk_state* instances[] = {cc_walk.create(""), prob_walk.create("")};
  cc_walk.build(instances[0]);
  prob_walk.build(instances[1]);

  std::vector<pid_t> writers;
  for (int k = 0; k < 2; k++) {
    const walk* w = k == 0 ? &cc_walk : &prob_walk;
    walk_state* s = instances[k];
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (!join_sharing(*w, s)) _exit(3);
      w->seed(s, 7);
      w->start_try(s);
      for (int step = 0, limit = 1000;; limit += 1000) {
        step = w->search(s, step, limit, false);
        share_after_chunk(*w, s);
        if (w->unsat_count(s) == 0) pause();
      }
    }
    writers.push_back(pid);
  }
  std::vector<unsigned char> copy(cnf.vars + 1);
  int mixed = 0, fewest = INT_MAX;
  int kept = read_copies(best, copy, 10, [&](int count) {
    mixed += unsatisfied(cnf, copy) != count;
    EXPECT_LT(count, fewest) << "a published best that is not a new minimum";
    fewest = count;
    EXPECT_EQ(copy[1], 1);
    EXPECT_EQ(copy[2], 0);
  });
  for (pid_t w : writers) {
    kill(w, SIGKILL);
    waitpid(w, nullptr, 0);
  }
  EXPECT_GE(kept, 10) << "too few copies were read to tell";
  EXPECT_EQ(mixed, 0) << "of " << kept << " copies";
  cc_walk.destroy(instances[0]);
  prob_walk.destroy(instances[1]);
}

TEST(SharedAssignment, BestKeepsTheFewestAndReadersSeeEachOnce) {
  shared_assignment* area = shared_assignment_create(3);
  ASSERT_NE(area, nullptr);
  unsigned char got[4] = {9, 9, 9, 9};
  uint64_t seen = 0;
  int unsat = -1;
  EXPECT_EQ(shared_assignment_read(area, got, &seen, &unsat), 0);  // nothing yet

  // Strided values, as the walks' assignment lies in its records.
  unsigned char first[] = {0, 0, 1, 0, 1, 0, 1, 0};  // stride 2: v1=1 v2=1 v3=1
  EXPECT_EQ(shared_assignment_publish(area, first, 2, 4, 1), 1);
  unsigned char worse[] = {0, 0, 0, 0};
  EXPECT_EQ(shared_assignment_publish(area, worse, 1, 4, 1), 0);  // no new minimum
  ASSERT_EQ(shared_assignment_read(area, got, &seen, &unsat), 1);
  EXPECT_EQ(unsat, 4);
  EXPECT_EQ(got[1] + got[2] + got[3], 3);
  EXPECT_EQ(got[0], 9);  // entry 0 belongs to no variable
  EXPECT_EQ(shared_assignment_read(area, got, &seen, &unsat), 0);  // seen already

  unsigned char better[] = {0, 1, 0, 1};
  EXPECT_EQ(shared_assignment_publish(area, better, 1, 2, 1), 1);
  EXPECT_EQ(shared_assignment_publish(area, worse, 1, 7, 0), 1);  // the latest: always
  ASSERT_EQ(shared_assignment_read(area, got, &seen, &unsat), 1);
  EXPECT_EQ(unsat, 7);
  EXPECT_EQ(got[1] + got[2] + got[3], 0);
  shared_assignment_close(area);
}

// Every variable arrives, the last one too, whatever the count's place
// against the 64-bit words: one short of a word, a word, one more, two
// words and one more; all ones and one 1 in the last place.
TEST(SharedAssignment, EveryVariableOfAnyCountRoundTrips) {
  for (int vars : {1, 63, 64, 65, 128, 129}) {
    SCOPED_TRACE(vars);
    shared_assignment* area = shared_assignment_create(vars);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(shared_assignment_vars(area), vars);
    uint64_t seen = 0;
    int unsat = -1;
    std::vector<unsigned char> values(vars + 1), got(vars + 1);
    for (int k = 0; k < 3; k++) {
      for (int v = 1; v <= vars; v++)
        values[v] = k == 0 ? 1 : k == 1 ? (v == vars) : (unsigned char)pattern(k, v);
      ASSERT_EQ(shared_assignment_publish(area, values.data(), 1, 10 - k, 1), 1);
      std::fill(got.begin(), got.end(), 7);
      ASSERT_EQ(shared_assignment_read(area, got.data(), &seen, &unsat), 1);
      EXPECT_EQ(unsat, 10 - k);
      for (int v = 1; v <= vars; v++) EXPECT_EQ(got[v], values[v]) << "variable " << v;
    }
    shared_assignment_close(area);
  }
}

TEST(SharedAssignment, MapRefusesWhatIsNoArea) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(shared_assignment_map(fds[0]), nullptr);
  close(fds[0]);
  close(fds[1]);
  EXPECT_EQ(shared_assignment_map(-1), nullptr);
}

}  // namespace
