// Contour lines traced through the samples of an elevation raster (RasterMapData.h).
//
// The tracer walks the cells of a window of the sample grid row by row from the south
// and each row from west to east, classifies each cell by which corners lie above the
// level, and joins the crossings of the cell's edges into lines that run with the higher
// ground on their left. A line closes into a ring, first point repeated last, when it
// meets itself. Samples of -32768 are holes: a cell touching one produces nothing, and
// the lines that reach it end there.
//
// Pure functions of their arguments; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "data/MapObjects.h"
#include "data/RasterMapData.h"

// What one tracing run knows of its raster: whether it has holes and the range of valid
// samples, overall and per stored row (row 0 the northernmost), so that row pairs that
// cannot hold a level are passed over.
struct ContourGrid {
  const RasterMapData* raster = nullptr;
  bool hasHoles = false;
  int16_t lowest = 32767;  // of the valid samples; 32767 and -32768 when there are none
  int16_t highest = -32768;
  std::vector<int16_t> rowLowest;
  std::vector<int16_t> rowHighest;

  // Scans the raster. False, leaving the defaults, when its samples are not signed 16-bit.
  bool Init(const RasterMapData& raster);
};

// A window of the sample grid: columns from the west, rows counted from the south edge.
struct ContourWindow {
  int32_t firstColumn, firstRow, lastColumn, lastRow;
};

// The lines of one level (metres, compared with its floor) over the window's cells, in
// the order they were started; each path owns its points (malloc).
std::vector<path_t> TraceContours(const ContourGrid& grid, const ContourWindow& window, double level);

// The same over the samples that cover a world box.
std::vector<path_t> TraceContoursInBox(const ContourGrid& grid, double level, double x0, double y0, double x1,
                                       double y1);

// Frees the points of traced paths that nobody took over.
void FreeContourPaths(std::vector<path_t>& paths);
