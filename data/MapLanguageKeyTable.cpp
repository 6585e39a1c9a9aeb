#include "data/MapLanguageKeyTable.h"

MapLanguageKeyMap& MapLanguageKeyTable() {
  static MapLanguageKeyMap* table = new MapLanguageKeyMap;
  return *table;
}
