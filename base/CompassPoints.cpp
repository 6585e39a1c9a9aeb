#include "base/CompassPoints.h"

#include <cstring>
#include <initializer_list>

namespace {

// Wider than three one-byte letters need, so that localised letters of several bytes fit.
constexpr size_t kSlotSize = 32;
char gNames[16][kSlotSize];

// Copies up to the slot's room, never splitting a UTF-8 sequence.
void FillSlot(char* slot, const char* a, const char* b = "", const char* c = "") {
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
  const char* n = north ? north : "N";
  const char* e = east ? east : "E";
  const char* s = south ? south : "S";
  const char* w = west ? west : "W";
  FillSlot(gNames[0], n);
  FillSlot(gNames[1], n, n, e);
  FillSlot(gNames[2], n, e);
  FillSlot(gNames[3], e, n, e);
  FillSlot(gNames[4], e);
  FillSlot(gNames[5], e, s, e);
  FillSlot(gNames[6], s, e);
  FillSlot(gNames[7], s, s, e);
  FillSlot(gNames[8], s);
  FillSlot(gNames[9], s, s, w);
  FillSlot(gNames[10], s, w);
  FillSlot(gNames[11], w, s, w);
  FillSlot(gNames[12], w);
  FillSlot(gNames[13], w, n, w);
  FillSlot(gNames[14], n, w);
  FillSlot(gNames[15], n, n, w);
}

const char* CompassPointName(int slot) { return gNames[slot >= 0 && slot < 16 ? slot : 0]; }
