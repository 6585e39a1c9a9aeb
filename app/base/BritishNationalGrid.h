// Positions on the British National Grid: OSGB36 eastings and northings in metres from
// the grid's false origin. GeographicLib reads and writes the grid's references but
// knows nothing of datums; PROJ takes the points between the grid and WGS84.
//
// Thread safety: pure functions.
#pragma once

// Whether the point lies on the grid: 0 ≤ easting < 700000 and 0 ≤ northing < 1300000
// (NaN lies nowhere). References outside it do not exist.
bool IsOnBritishNationalGrid(double easting, double northing);

// A WGS84 position in degrees as grid metres; false when PROJ cannot transform it or it
// lies off the grid.
bool WGS84ToBritishNationalGrid(double latitude, double longitude, double* easting, double* northing);

// Grid metres as a WGS84 position in degrees; false off the grid or when PROJ cannot
// transform the point.
bool BritishNationalGridToWGS84(double easting, double northing, double* latitude, double* longitude);
