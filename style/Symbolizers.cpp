/*
 * Frees symbolizer records by their type tag: they have no virtual destructor, so each is cast
 * back to the struct it was made as before it is deleted.
 */
#include "style/Symbolizers.h"

void DestroySymbolizer(symbolizer_t* symbolizer) {
  if (!symbolizer) return;
  switch (symbolizer->type) {
    case kSymbolizerPoint:
      delete static_cast<point_symbolizer_t*>(symbolizer);
      return;
    case kSymbolizerLine: {
      auto* line = static_cast<line_symbolizer_t*>(symbolizer);
      // The stroke is a plain struct and does not free its dashes; for a line without any,
      // deleting null does nothing.
      delete[] line->stroke.dashes;
      delete line;
      return;
    }
    case kSymbolizerPolygon:
      delete static_cast<polygon_symbolizer_t*>(symbolizer);
      return;
    case kSymbolizerPolygonPattern:
      delete static_cast<polygon_pattern_symbolizer_t*>(symbolizer);
      return;
    case kSymbolizerShield:
      delete static_cast<shield_symbolizer_t*>(symbolizer);
      return;
    case kSymbolizerText:
      delete static_cast<text_symbolizer_t*>(symbolizer);
      return;
    default:
      // Only the build makes records, and only of the types above.
      delete symbolizer;
      return;
  }
}

void DestroySymbolizerChain(symbolizer_t* head) {
  while (head) {
    // Read before the record is freed, since the link lives inside it.
    symbolizer_t* next = head->next;
    DestroySymbolizer(head);
    head = next;
  }
}
