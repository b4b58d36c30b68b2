// What /proc tells the tests of a running program: its state and the
// signals that wait for it, and a wait for a condition with room for a
// slow machine.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// The process's state letter from /proc (R, S, T, Z, ...), or 0 when it is
// gone.
inline char state_of(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  size_t close = line.rfind(')');
  return close == std::string::npos ? 0 : line[close + 2];
}

// Whether the signal's bit is set in the mask of /proc/PID/status that
// follows `field` ("ShdPnd:", "SigCgt:", ...).
inline bool signal_in_mask(int pid, const std::string& field, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0)
      return (std::stoull(line.substr(field.size()), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

// Whether the signal waits, pending, for the process (sent to it as a
// whole, as kill() and the interval timer send theirs).
inline bool is_pending(int pid, int sig) { return signal_in_mask(pid, "ShdPnd:", sig); }

// Whether the process has a handler of its own for the signal (SigCgt):
// before it has, the signal's default action would end it.
inline bool catches(int pid, int sig) { return signal_in_mask(pid, "SigCgt:", sig); }

// Waits, with room for a slow machine (30 s), until the condition holds.
template <typename Condition>
bool wait_until(Condition condition) {
  for (int k = 0; k < 3000; k++) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}
