/*
 * Checks what the program logs and how it starts, partly inside the test process and partly by
 * running a probe executable. In the process, descriptor 2 is turned to a file while a piece of
 * code logs, and the text is then matched as a whole. The probe runs with an almost empty
 * environment, and its exit status and output are read once it has ended. Log handler, threshold
 * and writer belong to the whole process, so the fixture resets them after each test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/shell/ProgramLog.h"
#include "app/settings/AppConstants.h"
#include "base/Logging.h"
#include "platform/ns/Log.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// What body writes to descriptor 2.
std::string CaptureStandardError(const std::function<void()>& body) {
  TempDir dir;
  const std::string path = dir.file("stderr");
  // Text already buffered goes out to the real stderr first; otherwise it would land in the file
  // and count as the body's.
  std::fflush(stderr);
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Keeps a second descriptor on the real stderr, the only way back once 2 points to the file.
  const int saved = dup(2);
  dup2(file, 2);
  close(file);
  body();
  // Flushed before descriptor 2 is switched back, or the last of the body's text would miss the
  // file.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return ReadFile(path);
}

// status is the exit code, or -1 if the program did not start or was ended by a signal; real exit
// codes are 0 to 255, so the two cannot be confused.
struct ProgramRun {
  pid_t pid = -1;
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program with a HOME of its own and nothing else of this environment.
ProgramRun RunProgram(const std::vector<std::string>& arguments) {
  TempDir dir;
  const std::string outPath = dir.file("stdout");
  const std::string errPath = dir.file("stderr");
  const std::string home = "HOME=" + dir.file("home");
  std::vector<char*> argv;
  // The pointers lead into the caller's strings, which outlive the spawn. The cast is needed only
  // because posix_spawn takes char* without const.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  char* envp[] = {const_cast<char*>(home.c_str()), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The files are opened in the child, so this process keeps its own stdout and stderr.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ProgramRun run;
  // posix_spawn does not search PATH, so the first argument must be a path to the program. It
  // returns the error number itself, with 0 for success.
  const int spawned = posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << arguments[0];
    return run;
  }
  int status = 0;
  // The output files are complete only when the program has ended, so the wait comes before
  // reading them.
  waitpid(run.pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  // The name was handed over as HOME but nothing here creates it, so if it exists the program made
  // it.
  EXPECT_FALSE(std::filesystem::exists(dir.file("home"))) << "the program wrote into $HOME";
  return run;
}

// Puts the log as the tests found it: no handler, INFO and up, no writer.
class EntryPointTest : public testing::Test {
 protected:
  ~EntryPointTest() override {
    logging::SetLogHandler(nullptr);
    logging::SetLogThreshold(logging::LOG_INFO);
    g_logWriter.reset();
  }
};

TEST_F(EntryPointTest, LogLinesCarryTheThreadIdButNoProcessIdOrDate) {
  const std::string written = CaptureStandardError([] {
    SetUpProgramLog();
    SetUpProgramLog();  // a second set-up replaces the writer; lines still come once
    LOG(INFO) << "hello";
    LOG_LEVEL(-1) << "first debug level";
    LOG_LEVEL(-2) << "below the threshold";
  });
  ASSERT_NE(g_logWriter, nullptr);
  EXPECT_FALSE(g_logWriter->showPid());
  EXPECT_TRUE(g_logWriter->showThreadId());
  EXPECT_FALSE(g_logWriter->showDate());
  EXPECT_FALSE(g_logWriter->showTicks());
  EXPECT_EQ(g_logWriter->fd(), 2);

  const std::string tid = std::to_string(syscall(SYS_gettid));
  // regex_match needs the whole text to fit, so a doubled line from the second set-up, or the line
  // at level -2, would fail the test.
  EXPECT_TRUE(std::regex_match(written, std::regex("\\[" + tid + ":[0-9]{6}:INFO\\] hello\n" + "\\[" + tid +
                                                   ":[0-9]{6}:DEBUG1\\] first debug level\n")))
      << written;
}

TEST_F(EntryPointTest, WithoutAWriterTheHandlerDropsEntries) {
  const std::string written = CaptureStandardError([] {
    SetUpProgramLog();
    g_logWriter.reset();
    LOG(ERROR) << "nobody writes this";
    logging::LogEntry entry(__FILE__, __LINE__, logging::LOG_INFO);
    // Calls the handler directly as well, so both ways into it are tried while the writer is null.
    ProgramLogHandler(entry);
  });
  EXPECT_EQ(written, "");
}

TEST_F(EntryPointTest, ApplicationConstants) {
  EXPECT_EQ(kDefaultMapPosition, (Vec2Cd{2147483648.0, 2147483648.0}));
  EXPECT_EQ(kDefaultMapZoom, 2u);
  EXPECT_STREQ(kApplicationName, "Orvanta");
}

TEST_F(EntryPointTest, TheFirstLogLineOfALaunchComesFromTheMainThread) {
  TempDir home;
  // The sandbox lies in a directory of its own, apart from the HOME that RunProgram checks for
  // being left alone.
  const ProgramRun run = RunProgram({ENTRY_PROBE_EXECUTABLE, "--verbose", "--home", home.file("sandbox")});
  EXPECT_EQ(run.status, 0) << run.err;
  // The main thread's id is the process id, which the line itself leaves out.
  EXPECT_TRUE(std::regex_match(
      run.err, std::regex("\\[" + std::to_string(run.pid) + ":[0-9]{6}:INFO\\] launched VexilApplication\n")))
      << run.err;
}

TEST_F(EntryPointTest, WithoutVerboseOnlyWarningsAndErrorsReachTheTerminal) {
  const std::string written = CaptureStandardError([] {
    SetUpProgramLog();
    QuietenProgramLog();
    LOG(INFO) << "what the program does";
    LOG_LEVEL(-1) << "first debug level";
    ns::Log::write("a platform log line");
    LOG(WARNING) << "a warning";
    LOG(ERROR) << "an error";
  });
  // The fixture does not reset the platform log's sink, so this test does so itself.
  ns::Log::setSink(nullptr);
  const std::string tid = std::to_string(syscall(SYS_gettid));
  EXPECT_TRUE(std::regex_match(written, std::regex("\\[" + tid + ":[0-9]{6}:WARNING\\] a warning\n\\[" + tid +
                                                   ":[0-9]{6}:ERROR\\] an error\n")))
      << written;

  TempDir home;
  const ProgramRun run = RunProgram({ENTRY_PROBE_EXECUTABLE, "--home", home.file("sandbox")});
  EXPECT_EQ(run.status, 0) << run.err;
  // With --verbose the same start prints its launch line; without it, stderr must stay empty.
  EXPECT_EQ(run.err, "");
}

}  // namespace
