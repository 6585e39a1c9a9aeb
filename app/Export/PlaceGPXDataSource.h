// Presents user objects to the GPX writer: pins and listings become waypoints; routes
// and tracks both become GPX tracks, their control points or waypoints written as
// waypoints too. The bulk data of a route or track is loaded through the database
// facade exactly while it is being written.
//
// Thread safety: the thread that owns the user objects (the main thread).
#pragma once

#include <ctime>

#include "app/Export/GPXWriter.h"

class UserObject;

class PlaceGPXDataSource : public gpx::GPXDataSource {
 public:
  // Listings and pins are waypoints; a route adds its control points, a track its
  // waypoint pins, then itself as a track. Other kinds, groups included, are ignored:
  // callers add a group's children themselves. No reference is taken: the objects must
  // outlive the source.
  virtual void AddObject(UserObject* object) = 0;
};

// The caller owns the result. The name is not copied: it must outlive the source.
PlaceGPXDataSource* CreatePlaceGPXDataSource(const char* name, time_t time);
