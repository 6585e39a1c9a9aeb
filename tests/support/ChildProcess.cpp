/*
 * Starts a program with posix_spawnp, sends its output to files and collects its exit status and
 * resource use when it ends. A positive pid_ means the child has not been collected yet; wait and
 * waitFor both set it to -1 afterwards, and later calls answer from the stored values. The last
 * two functions give the command for a virtual X server and poll its output for the display it
 * took.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "tests/support/Patience.h"
#include "tests/support/ProcessReads.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace testsupport {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& extra,
                           const std::string& folder, const std::string& name)
    : outPath_(folder + "/" + name + ".out"), errPath_(folder + "/" + name + ".err") {
  // An extra entry replaces the inherited one of its name: getenv answers the first entry
  // of a name but a shell (xvfb-run) keeps the last, so a name stands once.
  std::vector<std::string> env(extra);
  std::set<std::string> named;
  for (const std::string& e : extra) named.insert(e.substr(0, e.find('=')));
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (!named.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  // These arrays point into the strings of env and args, so neither vector may change until the
  // spawn call returns.
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args(arguments);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The spawn call returns an error number instead of setting errno. On failure pid_ is reset so
  // that the other methods do not act on it.
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    pid_ = -1;
    ADD_FAILURE() << "cannot start " << arguments[0];
  }
  posix_spawn_file_actions_destroy(&actions);
}

// Waits without a limit, so a child that does not end by itself needs a signal first.
ChildProcess::~ChildProcess() { wait(); }

void ChildProcess::signal(int number) {
  // The check matters because kill with -1 would signal every process this one may signal.
  if (pid_ > 0) ::kill(pid_, number);
}

int ChildProcess::wait() {
  if (pid_ > 0) {
    siginfo_t ended{};
    // WNOWAIT leaves the ended child uncollected, so its counters can still be read by id before
    // wait4 removes it.
    if (waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOWAIT) == 0)
      readBytes_ = BytesReadBy(std::to_string(pid_));
    int status = 0;
    struct rusage usage {};
    if (wait4(pid_, &status, 0, &usage) == pid_) {
      // A child ended by a signal has no exit status and gives -1.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      peakKilobytes_ = usage.ru_maxrss;
    }
    pid_ = -1;
  }
  return status_;
}

bool ChildProcess::waitFor(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (pid_ > 0) {
    int status = 0;
    struct rusage usage {};
    const pid_t ended = wait4(pid_, &status, WNOHANG, &usage);
    if (ended == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      peakKilobytes_ = usage.ru_maxrss;
      pid_ = -1;
      break;
    }
    // On a timeout pid_ stays set, so the child can still be signalled or waited for again.
    if (ended < 0 || std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string ChildProcess::out() const { return ReadFile(outPath_); }
std::string ChildProcess::err() const { return ReadFile(errPath_); }

std::vector<std::string> VirtualDisplayServer() {
  return {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x1024x24"};
}

std::string DisplayOf(const ChildProcess& server) {
  std::string display;
  eventually([&] {
    const std::string out = server.out();
    // The newline shows that the number is complete: "99" alone might be cut short, while "99\n"
    // gives ":99".
    if (out.empty() || out.back() != '\n') return false;
    display = ":" + out.substr(0, out.size() - 1);
    return true;
  });
  return display;
}

}  // namespace testsupport
