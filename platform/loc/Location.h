// One fix of the location service: a position in degrees with its accuracies, altitude,
// course, speed and time, immutable once made. Fixes are shared between the location
// service and its listeners, so they are handed around as shared_ptr<const Location>;
// a null pointer is "no fix".
#pragma once

#include <cmath>

namespace loc {

struct Coordinate {
  double latitude = 0;
  double longitude = 0;
};

class Location {
 public:
  // Negative accuracies mean unknown, as do negative course and speed.
  Location(Coordinate coordinate, double altitude = 0, double horizontalAccuracy = 0, double verticalAccuracy = -1,
           double course = -1, double speed = -1, double timestamp = 0)
      : coordinate_(coordinate),
        altitude_(altitude),
        horizontalAccuracy_(horizontalAccuracy),
        verticalAccuracy_(verticalAccuracy),
        course_(course),
        speed_(speed),
        timestamp_(timestamp) {}

  Coordinate coordinate() const { return coordinate_; }
  double altitude() const { return altitude_; }
  double horizontalAccuracy() const { return horizontalAccuracy_; }
  double verticalAccuracy() const { return verticalAccuracy_; }
  double course() const { return course_; }
  double speed() const { return speed_; }
  // Seconds since 1970 UTC (the platform clock's wall time).
  double timestamp() const { return timestamp_; }

 private:
  Coordinate coordinate_;
  double altitude_;
  double horizontalAccuracy_;
  double verticalAccuracy_;
  double course_;
  double speed_;
  double timestamp_;
};

}  // namespace loc
