/*
 * Runs a libgps client on a thread of its own and turns each usable gpsd report into one Location
 * for the manager. The thread reads until the stop flag is set or a read fails, and closes the
 * connection itself. It holds the manager weakly, so a running source keeps no manager alive. stop
 * joins the thread and the destructor calls stop, so the thread has ended before the members it
 * reads go away.
 */
#include "platform/loc/GpsdSource.h"

#include <gps.h>

#include <cmath>

#include "platform/ns/Clock.h"

namespace loc {

GpsdSource::~GpsdSource() { stop(); }

void GpsdSource::start(const std::shared_ptr<LocationManager>& manager) {
  // Assigning to a thread that is still joinable would terminate the process, so the former one is
  // joined before the flag is cleared for the next.
  stop();
  stopping_ = false;
  thread_ = std::thread([this, weak = std::weak_ptr<LocationManager>(manager)] { run(weak); });
}

void GpsdSource::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void GpsdSource::run(std::weak_ptr<LocationManager> weak) {
  auto unavailable = [&weak] {
    if (auto manager = weak.lock()) manager->deliverError({kErrorDomain, kErrorLocationUnknown, "No gpsd answers."});
  };
  gps_data_t data{};
  if (gps_open(host_.c_str(), port_.c_str(), &data) != 0) {
    unavailable();
    return;
  }
  gps_stream(&data, WATCH_ENABLE | WATCH_JSON, nullptr);
  while (!stopping_) {
    // The timeout is in microseconds: the flag is looked at again after half a second without
    // data, which bounds how long stop waits here.
    if (!gps_waiting(&data, 500000)) continue;
    if (gps_read(&data, nullptr, 0) == -1) {
      unavailable();
      break;
    }
    if (!(data.set & LATLON_SET) || data.fix.mode < MODE_2D) continue;
    const gps_fix_t& fix = data.fix;
    if (!std::isfinite(fix.latitude) || !std::isfinite(fix.longitude)) continue;
    // An unknown horizontal error makes the fix unusable (negative accuracy), as the
    // platform reports a fix it cannot rate.
    double horizontal = std::isfinite(fix.eph)                             ? fix.eph
                        : std::isfinite(fix.epx) && std::isfinite(fix.epy) ? std::fmax(fix.epx, fix.epy)
                                                                           : -1;
    bool has3D = fix.mode >= MODE_3D && std::isfinite(fix.altMSL);
    double time = fix.time.tv_sec ? static_cast<double>(fix.time.tv_sec) + fix.time.tv_nsec * 1e-9 : ns::wallClockNow();
    auto location = std::make_shared<Location>(Coordinate{fix.latitude, fix.longitude}, has3D ? fix.altMSL : 0,
                                               horizontal, has3D && std::isfinite(fix.epv) ? fix.epv : -1,
                                               std::isfinite(fix.track) ? fix.track : -1,
                                               std::isfinite(fix.speed) ? fix.speed : -1, time);
    if (auto manager = weak.lock()) manager->deliverLocations({location});
  }
  gps_stream(&data, WATCH_DISABLE, nullptr);
  gps_close(&data);
}

}  // namespace loc
