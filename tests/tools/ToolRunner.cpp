/*
 * Starts a tool as a child process with its two output streams going to files, and reads those
 * files back once it has ended. RunTool does this in one blocking step, while RunningTool lets a
 * caller poll, kill or wait. A positive pid_ marks a child not yet reaped; every path that reaps
 * it resets pid_ to -1, so a number the system may reuse is never signalled.
 */
#include "tests/tools/ToolRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "tests/support/TempDir.h"

namespace testsupport {

namespace {

pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& outPath,
            const std::string& errPath) {
  // The pointers borrow from program and args, which outlive the call; posix_spawn wants a null at
  // the end.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn returns an error number, not -1, so any nonzero result counts as failure.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

// The folder is declared first and so outlives the tool that writes into it.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& args) {
  TempDir dir;
  RunningTool tool(program, args, dir.path().string());
  return tool.Wait();
}

RunningTool::RunningTool(const std::string& program, const std::vector<std::string>& args,
                         const std::string& outputFolder)
    : outPath_(outputFolder + "/stdout"), errPath_(outputFolder + "/stderr") {
  pid_ = Spawn(program, args, outPath_, errPath_);
}

RunningTool::~RunningTool() {
  if (pid_ > 0) Kill();
}

bool RunningTool::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs and its pid once it is reaped.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = ExitStatus(status);
    pid_ = -1;
    return false;
  }
  return true;
}

void RunningTool::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  status_ = -1;
  pid_ = -1;
}

// After a failed start or a kill the status is -1, and the output files are still read.
ToolResult RunningTool::Wait() {
  if (pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) status_ = ExitStatus(status);
    pid_ = -1;
  }
  return {status_, Slurp(outPath_), Slurp(errPath_)};
}

}  // namespace testsupport
