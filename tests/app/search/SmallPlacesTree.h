// A places tree built in memory for tests: Earth -> Europe (3) -> Denmark (17) ->
// Zealand (205) -> the cities Copenhagen (1001) and Koge (1002), with names, codes,
// capital and currency in one string block as the places database keeps them.
#pragma once

#include <cstring>
#include <memory>

#include "app/search/PDBPlace.h"

namespace placestest {

inline PDBNonLeafPlace* AddOnlyChild(PDBNonLeafPlace* parent, int32_t id, uint8_t type, const char* name) {
  parent->childCount = 1;
  parent->nonLeafChildren.reset(new PDBNonLeafPlace[1]);
  PDBNonLeafPlace* child = &parent->nonLeafChildren[0];
  child->parent = parent;
  child->id = id;
  child->type = type;
  child->name = name;
  return child;
}

inline std::shared_ptr<WorldPDBPlace> SmallPlacesTree() {
  static const char kStrings[] = "Earth\0--\0Europe\0EU\0Denmark\0DK\0Copenhagen\0DKK\0Zealand\0R1\0Copenhagen\0Koge";
  auto world = std::make_shared<WorldPDBPlace>();
  world->strings.reset(new char[sizeof kStrings]);
  std::memcpy(world->strings.get(), kStrings, sizeof kStrings);
  const char* s = world->strings.get();
  auto next = [&] {
    const char* at = s;
    s += std::strlen(s) + 1;
    return at;
  };
  world->name = next();
  next();
  world->placeBounds = {{{0, 0}, {4294967295.0, 4294967295.0}}};
  PDBNonLeafPlace* europe = AddOnlyChild(world.get(), 3, PDBPlace::kContinent, next());
  next();
  PDBNonLeafPlace* denmark = AddOnlyChild(europe, 17, PDBPlace::kCountry, next());
  next();
  denmark->capital = next();
  denmark->currency = next();
  PDBNonLeafPlace* zealand = AddOnlyChild(denmark, 205, PDBPlace::kRegion, next());
  next();
  zealand->childCount = 2;
  zealand->leafChildren.reset(new PDBPlace[2]);
  for (unsigned i = 0; i < 2; ++i) {
    PDBPlace* city = &zealand->leafChildren[i];
    city->parent = zealand;
    city->id = int32_t(1001 + i);
    city->name = next();
  }
  world->placeCount = 6;
  return world;
}

}  // namespace placestest
