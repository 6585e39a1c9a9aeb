// Which map objects of the "osm" schema are public-transport stops and lines.
//
// Thread safety: any thread; the compiled stop filter is cached process-wide under a
// lock and rebuilt when the registered "osm" schema changes.
#pragma once

struct map_obj_t;

// A point of interest of the registered "osm" schema that is a stop or station of some
// public transport.
bool IsTransitStopObject(const map_obj_t* object);
// A relation of the registered "osm" schema with a "route" tag (a transit line).
bool IsRouteRelationObject(const map_obj_t* object);
