// What a process read: the "rchar" of /proc/<pid>/io, the bytes of every read call of
// any kind (files cached or not, pipes), the process's threads together. Read once the
// process has ended but before it is waited for, it holds the whole run's.
#pragma once

#include <fstream>
#include <string>

namespace testsupport {

// The bytes the process ("self", or a process id) has read; -1 when the system does not say.
inline long long BytesReadBy(const std::string& process = "self") {
  std::ifstream io("/proc/" + process + "/io");
  std::string name;
  long long value = -1;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  return -1;
}

}  // namespace testsupport
