// Programs the tests run as a user would: started with this process's environment plus
// some variables (an entry of `extra` wins over the inherited one of the same name; "X="
// blanks X), their output kept in files of a folder, waited for later so that several
// can run at once.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  // Starts arguments[0] (searched on PATH) with standard output and error in
  // "<name>.out" and "<name>.err" in folder; a failure to start fails the test.
  ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& extra,
               const std::string& folder, const std::string& name);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits for the end; the exit status, or -1 when it did not start or did not exit.
  int wait();
  // Waits for the end at most this long in real time; whether it ended (then wait()
  // answers its status at once).
  bool waitFor(double seconds);
  // Sends the signal to this child while it has not been waited for.
  void signal(int number);
  // The process's id while it has not been waited for, else -1.
  pid_t pid() const { return pid_; }
  // The most memory the process (or a child it waited for) held resident, in KiB, once
  // it has been waited for; 0 before.
  long peakResidentKilobytes() const { return peakKilobytes_; }
  // The bytes the process (with the children it waited for) read through read calls of
  // any kind, cached or not, once wait() saw it end; -1 before, or when the system did
  // not say.
  long long readBytes() const { return readBytes_; }
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  long peakKilobytes_ = 0;
  long long readBytes_ = -1;
  std::string outPath_, errPath_;
};

// The arguments of a virtual X server that picks a free display itself and says which on
// its standard output; DisplayOf reads the answer.
std::vector<std::string> VirtualDisplayServer();
// The display (":N") such a server said it took, once it has; empty when it said none
// within the patience.
std::string DisplayOf(const ChildProcess& server);

}  // namespace testsupport
