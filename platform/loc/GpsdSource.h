// A location source for a person running the application: the fixes of a running gpsd
// (on localhost, its usual port), read through libgps on a thread of its own. Without a
// reachable gpsd, or when the connection breaks, the manager reports
// kErrorLocationUnknown, as a device without a fix would.
//
// Thread safety: start and stop on the main thread; fixes reach the manager through
// its deliver* members.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/loc/LocationManager.h"

namespace loc {

class GpsdSource : public LocationSource {
 public:
  explicit GpsdSource(std::string host = "localhost", std::string port = "2947")
      : host_(std::move(host)), port_(std::move(port)) {}
  ~GpsdSource() override;

  void start(const std::shared_ptr<LocationManager>& manager) override;
  void stop() override;

 private:
  void run(std::weak_ptr<LocationManager> manager);

  std::string host_;
  std::string port_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

}  // namespace loc
