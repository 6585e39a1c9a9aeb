// The predicate over map objects that selects what a tile draws, what a style applies to
// and which ways count as roads. Filters are shared and never change once built, so any
// thread may match with them.
#pragma once

#include <cstdint>

#include "base/RefCounted.h"

struct map_obj_t;

class Filter : public base::RefCountedThreadSafe<Filter, int> {
 public:
  // The kind code of the filter class; 0 unless a class says otherwise.
  virtual int Type() const { return 0; }
  virtual bool IsFeatureFilter() const { return false; }
  // Whether the object passes; kind is the object's kind (0 point of interest, 1 way,
  // 2 relation).
  virtual bool Match(const map_obj_t* object, uint8_t kind) const = 0;

 protected:
  ~Filter() override = default;
};
