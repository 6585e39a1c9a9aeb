// The device's time zone, by the name the time-zone database gives it
// ("Europe/Berlin", "America/Argentina/Salta", "GMT").
#pragma once

#include <string>

namespace ns {

class TimeZone {
 public:
  TimeZone() = delete;

  // Read afresh on each call: the TZ variable when set (a leading ":" and a path into a
  // zoneinfo folder are stripped), else /etc/timezone, else the zone the /etc/localtime
  // link points at, else "GMT".
  static std::string localTimeZoneIdentifier();
};

}  // namespace ns
