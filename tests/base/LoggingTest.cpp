/*
 * Checks which log entries are built, what text they carry and how a writer formats them as lines.
 * Entries from the LOG macros reach CaptureHandler, which stores their text in the running test's
 * vector and passes them to a writer if one is set; WriteThroughPipe sets one for a single entry
 * and reads the line back. The handler, the threshold and both pointers are global, so the fixture
 * resets them after each test. The last tests stream formatted text and objects without the
 * logger.
 */
#include "base/Logging.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

// Points into the running fixture, so it has to be cleared before that fixture is destroyed.
std::vector<std::string>* g_captured = nullptr;
logging::LogWriter* g_writer = nullptr;

void CaptureHandler(const logging::LogEntry& entry) {
  if (g_captured) g_captured->push_back(entry.text());
  if (g_writer) g_writer->Write(entry);
}

// Installs a capturing handler for one test and restores the defaults afterwards.
class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_captured = &captured_;
    logging::SetLogHandler(CaptureHandler);
  }
  void TearDown() override {
    logging::SetLogHandler(nullptr);
    logging::SetLogThreshold(0);
    g_captured = nullptr;
    g_writer = nullptr;
  }
  std::vector<std::string> captured_;
};

// Everything written to a pipe by one writer.
std::string WriteThroughPipe(logging::FDLogWriter& writer, int level, const std::string& text, int pipeFds[2]) {
  g_writer = &writer;
  // The entry is handed over when the statement ends, so the line is in the pipe before g_writer
  // is cleared. The level must pass the current threshold: otherwise nothing is written and the
  // read below blocks, since the caller still holds the write end open.
  LOG_LEVEL(level) << text;
  g_writer = nullptr;
  char buffer[512];
  ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

TEST_F(LoggingTest, StartupWriterLineHasThreadIdTimeAndLevelOnly) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  logging::SetLogThreshold(-1);
  logging::FDLogWriter writer(fds[1]);
  writer.setShowPid(false);
  writer.setShowDate(false);

  std::string line = WriteThroughPipe(writer, logging::LOG_INFO, "Launching", fds);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(\[(\d+):(\d{6}):INFO\] Launching\n)"))) << line;
  EXPECT_EQ(match[1].str(), std::to_string(syscall(SYS_gettid)));

  EXPECT_TRUE(
      std::regex_match(WriteThroughPipe(writer, -1, "first", fds), std::regex(R"(\[\d+:\d{6}:DEBUG1\] first\n)")));
  close(fds[0]);
  close(fds[1]);
}

TEST_F(LoggingTest, DefaultWriterShowsPidThreadAndDateAndTicksOnRequest) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  logging::SetLogThreshold(-5);
  logging::FDLogWriter writer(fds[1]);
  EXPECT_TRUE(writer.showPid() && writer.showThreadId() && writer.showDate() && !writer.showTicks());

  std::string line = WriteThroughPipe(writer, -2, "verbose", fds);
  EXPECT_TRUE(
      std::regex_match(line, std::regex("\\[" + std::to_string(getpid()) + R"(:\d+:\d{4}/\d{6}:DEBUG2\] verbose\n)")))
      << line;

  writer.setShowPid(false);
  writer.setShowThreadId(false);
  writer.setShowDate(false);
  writer.setShowTicks(true);
  // A FATAL entry only writes its line here; the process has to survive it to reach the checks
  // below.
  line = WriteThroughPipe(writer, logging::LOG_FATAL, "still running", fds);
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[\d{6}:\d+:FATAL\] still running\n)"))) << line;
  close(fds[0]);
  close(fds[1]);
}

TEST_F(LoggingTest, ThresholdIsClampedAtFatalAndKeepsDebugLevels) {
  // 7 is cut to 3, the level of FATAL. An entry at the threshold still passes, so FATAL entries
  // cannot be filtered out, while a low value such as -5 is kept as it is.
  logging::SetLogThreshold(7);
  EXPECT_EQ(logging::LogThreshold(), 3);
  logging::SetLogThreshold(-5);
  EXPECT_EQ(logging::LogThreshold(), -5);
}

TEST_F(LoggingTest, EntryBelowThresholdIsNeverBuilt) {
  logging::SetLogThreshold(0);
  int evaluated = 0;
  auto sideEffect = [&] { return ++evaluated; };
  // The operands on the right must not run either: a filtered statement has no side effects, hence
  // 0 calls here and 1 once the threshold is -1.
  LOG_LEVEL(-1) << "never " << sideEffect();
  EXPECT_EQ(evaluated, 0);
  EXPECT_TRUE(captured_.empty());

  logging::SetLogThreshold(-1);
  LOG_LEVEL(-1) << "now " << sideEffect();
  EXPECT_EQ(evaluated, 1);
  EXPECT_EQ(captured_, std::vector<std::string>{"now 1"});
}

TEST_F(LoggingTest, LevelNames) {
  EXPECT_STREQ(logging::LogLevelName(0), "INFO");
  EXPECT_STREQ(logging::LogLevelName(1), "WARNING");
  EXPECT_STREQ(logging::LogLevelName(2), "ERROR");
  EXPECT_STREQ(logging::LogLevelName(3), "FATAL");
  // Values outside 0 to 3 get the bare name; the number seen in DEBUG1 and DEBUG2 is added for
  // negative levels when a line is formatted.
  EXPECT_STREQ(logging::LogLevelName(4), "DEBUG");
  EXPECT_STREQ(logging::LogLevelName(-1), "DEBUG");

  // Descriptor -1 will do, as only FormatLine is called and it returns the line as a string.
  logging::FDLogWriter writer(-1);
  writer.setShowPid(false);
  writer.setShowThreadId(false);
  writer.setShowDate(false);
  logging::LogEntry entry(__FILE__, __LINE__, 4);
  EXPECT_TRUE(std::regex_match(writer.FormatLine(entry), std::regex(R"(\[\d{6}:DEBUG\] \n)")));
}

TEST_F(LoggingTest, WithoutHandlerEntriesVanish) {
  logging::SetLogHandler(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  LOG(ERROR) << "nobody listens";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Installed again, the handler hears the next entry: the silence was the missing
  // handler's, not the entry's.
  logging::SetLogHandler(CaptureHandler);
  LOG(ERROR) << "heard";
  EXPECT_EQ(captured_, std::vector<std::string>{"heard"});
}

TEST_F(LoggingTest, ErrnoEntryEndsWithErrorTextAndKeepsErrno) {
  errno = ENOENT;
  PLOG(ERROR) << "open x";
  ASSERT_EQ(captured_.size(), 1u);
  EXPECT_EQ(captured_[0], std::string("open x: ") + std::strerror(ENOENT));

  // A value other than ENOENT shows whether looking up the text disturbs errno.
  errno = EACCES;
  EXPECT_EQ(logging::ErrnoText(ENOENT), std::strerror(ENOENT));
  EXPECT_EQ(errno, EACCES);
}

TEST_F(LoggingTest, FormatObjectsStreamAtEveryLength) {
  // 127 characters fit the first 128-byte buffer; 128 need a second Print.
  for (size_t length : {0u, 1u, 127u, 128u, 129u, 5000u}) {
    std::string text(length, 'x');
    std::ostringstream out;
    out << base::Format("%s", text.c_str());
    EXPECT_EQ(out.str(), text) << length;
  }
  const int count = 3;
  const char name[32] = "pins";
  std::ostringstream out;
  out << base::Format("%d %s, %.2f km, %lu", count, name, 1.5, 42ul);
  EXPECT_EQ(out.str(), "3 pins, 1.50 km, 42");
}

// A stand-in for a platform object with a description.
struct Described {
  std::string text;
  std::string description() const { return text; }
};

TEST_F(LoggingTest, PlatformObjectsStreamTheirDescription) {
  std::ostringstream out;
  // A null pointer and an object whose description is empty must both print the same nil marker.
  out << std::make_shared<Described>(Described{"<Pin 1>"}) << " " << std::shared_ptr<Described>() << " "
      << std::make_shared<Described>();
  EXPECT_EQ(out.str(), "<Pin 1> <nil> <nil>");
}

}  // namespace
