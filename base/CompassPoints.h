// The names of the sixteen compass points (N, NNE, NE ... NNW), built from the four
// localised cardinal letters.
//
// Thread safety: the launch fills the table once on the main thread before anything reads
// it; afterwards it is only read. Filling it again while other threads read is not safe.
#pragma once

// Fills the table from the letters for north, east, south and west; a null letter takes
// its default "N", "E", "S" or "W". A name longer than a slot's 31 bytes is shortened at a
// character boundary.
void SetCompassPointLetters(const char* north, const char* east, const char* south, const char* west);

// The name in slot 0..15, clockwise from north (slot 0 for any other index); empty until
// SetCompassPointLetters has run.
const char* CompassPointName(int slot);
