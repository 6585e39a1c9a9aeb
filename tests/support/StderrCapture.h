// What code writes on the standard error stream while it runs, for tests that check a
// failure is told (and told once), not only that it fails.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// Runs the action and gives back everything written on stderr meanwhile, by this process
// and the libraries it uses. Not nested: one capture at a time.
std::string StderrOf(const std::function<void()>& action);

// How many times part occurs in text, counted without overlaps.
size_t Occurrences(const std::string& text, const std::string& part);

}  // namespace testsupport
