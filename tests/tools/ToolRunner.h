// Runs a built command-line tool with its output captured, the way a user's shell would.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

struct ToolResult {
  int status = -1;  // the exit status; -1 when the tool did not exit normally
  std::string out, err;
};

// Runs the program with the arguments; standard input is empty.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& args);

// A tool left running, its output going to files in the folder given.
class RunningTool {
 public:
  RunningTool(const std::string& program, const std::vector<std::string>& args, const std::string& outputFolder);
  ~RunningTool();  // kills the tool if it still runs
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  bool Running();  // false once it has exited
  void Kill();     // SIGKILL, and waits for it
  ToolResult Wait();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string outPath_, errPath_;
};

}  // namespace testsupport
