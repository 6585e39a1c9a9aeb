// Selecting elements of an array by a test, keeping their order.
//
// Thread safety: pure functions; the test runs on the calling thread.
#pragma once

#include <cstddef>
#include <vector>

// The elements, in order, for which test(element, index, &stop) answers true. When the
// test sets stop, what was collected so far (the current element included when it
// passed) is returned at once.
template <class T, class Test>
std::vector<T> objectsPassingTest(const std::vector<T>& array, Test&& test) {
  std::vector<T> passed;
  bool stop = false;
  for (size_t index = 0; index < array.size(); ++index) {
    if (test(array[index], index, &stop)) passed.push_back(array[index]);
    if (stop) break;
  }
  return passed;
}

// The elements, in order, for which test(element) answers true.
template <class T, class Test>
std::vector<T> filter(const std::vector<T>& array, Test&& test) {
  std::vector<T> passed;
  for (const T& element : array) {
    if (test(element)) passed.push_back(element);
  }
  return passed;
}
