#include "base/CompassPoints.h"

#include <cstring>
#include <initializer_list>

namespace {

// Wider than three one-byte letters need, so that localised letters of several bytes fit.
constexpr size_t kSlotSize = 32;
char gNames[16][kSlotSize];

// Copies up to the slot's room, never splitting a UTF-8 sequence.
void FillSlot(char* slot, const char* a, const char* b, const char* c) {
  size_t used = 0;
  for (const char* part : {a, b, c}) {
    size_t length = std::strlen(part);
    if (used + length > kSlotSize - 1) {
      length = kSlotSize - 1 - used;
      while (length > 0 && (static_cast<unsigned char>(part[length]) & 0xC0) == 0x80) --length;
      std::memcpy(slot + used, part, length);
      used += length;
      break;
    }
    std::memcpy(slot + used, part, length);
    used += length;
  }
  slot[used] = '\0';
}

}  // namespace

void SetCompassPointLetters(const char* north, const char* east, const char* south, const char* west) {
  const char* letters[4] = {north ? north : "N", east ? east : "E", south ? south : "S", west ? west : "W"};
  // Each name, clockwise from north, as up to three of the letters N 0, E 1, S 2, W 3.
  static constexpr int kNames[16][3] = {
      {0, -1, -1}, {0, 0, 1}, {0, 1, -1}, {1, 0, 1}, {1, -1, -1}, {1, 2, 1}, {2, 1, -1}, {2, 2, 1},
      {2, -1, -1}, {2, 2, 3}, {2, 3, -1}, {3, 2, 3}, {3, -1, -1}, {3, 0, 3}, {0, 3, -1}, {0, 0, 3},
  };
  for (int slot = 0; slot < 16; ++slot) {
    const int* name = kNames[slot];
    FillSlot(gNames[slot], letters[name[0]], name[1] < 0 ? "" : letters[name[1]], name[2] < 0 ? "" : letters[name[2]]);
  }
}

const char* CompassPointName(int slot) { return gNames[slot >= 0 && slot < 16 ? slot : 0]; }
