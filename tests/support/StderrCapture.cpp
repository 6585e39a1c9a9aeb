/*
 * Captures stderr through GoogleTest and counts substrings.
 */
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

namespace testsupport {

std::string StderrOf(const std::function<void()>& action) {
  ::testing::internal::CaptureStderr();
  action();
  return ::testing::internal::GetCapturedStderr();
}

size_t Occurrences(const std::string& text, const std::string& part) {
  // An empty part would match without moving forward, and the loop would never end.
  if (part.empty()) return 0;
  size_t count = 0;
  // Resumes past the whole match: "aa" occurs once in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace testsupport
