#include <gmock/gmock.h>

#include <clocale>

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
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
