#include <gmock/gmock.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

// The sound library behind speech leaks its hardware parameters once per opened output.
extern "C" const char* __lsan_default_suppressions() { return "leak:snd_pcm_hw_params_malloc\n"; }

int main(int argc, char** argv) {
  // As the application does at start: numbers in "C", character types UTF-8.
  std::setlocale(LC_NUMERIC, "C");
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // A death test's child starts afresh rather than forked: a forked child would inherit
  // the threads earlier tests left (dispatch queues, a reader's thread pool), and their
  // teardown at the child's exit would wait on threads that are not there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The user's own configuration (route and sync services) is never read by a test, in
  // this process or in the applications it starts: an empty folder of the run's stands
  // in for it, unless a test names one of its own.
  std::string config = (std::filesystem::temp_directory_path() / "orvanta-test-config.XXXXXX").string();
  if (!::mkdtemp(config.data())) config = "/nonexistent/orvanta-test-config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  testing::InitGoogleMock(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(config, ignored);
  return status;
}
