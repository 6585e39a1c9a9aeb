// A GPX file of one long recorded track, as the tests of large imports write it.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

namespace testsupport {

// The track "Long Walk" of `points` points a second apart, each `step` degrees further
// north (twice that east) with its elevation and time; `afterTrack` stands between the
// track and the end of the file.
inline void WriteLongWalkGpx(const std::string& path, int points, double step, const std::string& afterTrack = {}) {
  std::ofstream out(path);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"a logger\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
         "<trk><name>Long Walk</name><trkseg>\n";
  char line[160];
  for (int i = 0; i < points; ++i) {
    std::snprintf(line, sizeof line,
                  "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%d.5</ele><time>2026-05-01T%02d:%02d:%02dZ</time></trkpt>\n",
                  44.0 + i * step, 6.0 + i * 2 * step, 500 + i % 300, i / 3600 % 24, i / 60 % 60, i % 60);
    out << line;
  }
  out << "</trkseg></trk>\n" << afterTrack << "</gpx>\n";
}

}  // namespace testsupport
