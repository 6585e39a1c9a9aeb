// Coordinate texts parsed per second, per notation, over the texts of the parsers' test
// table (tests/app/base/data/coords/coords.tsv): the whole registry as search and CSV
// import run it, the notation's own parser alone, and for comparison GeographicLib on the
// same texts: GeoCoords, which reads MGRS, UTM/UPS and degree pairs (only for those: it
// reads none of the other notations' texts, and timing it throwing on each is no
// reference), and for the grid codes the library's reader of that notation, its text to
// latitude and longitude as ours.
#include <benchmark/benchmark.h>
#include <GeographicLib/GARS.hpp>
#include <GeographicLib/GeoCoords.hpp>
#include <GeographicLib/Geohash.hpp>
#include <GeographicLib/Georef.hpp>
#include <GeographicLib/MGRS.hpp>
#include <GeographicLib/OSGB.hpp>
#include <GeographicLib/UTMUPS.hpp>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/base/CoordInputParser.h"
#include "app/base/GeoCoordInputParser.h"
#include "app/base/GridCoordInputParsers.h"

namespace {

// The texts of the table by notation. Geohashes get their "#"; every notation of the
// degree and grid family is read by the geographic parser.
std::map<std::string, std::vector<std::string>> TextsByNotation() {
  std::ifstream in(ORVANTA_SOURCE_DIR "/tests/app/base/data/coords/coords.tsv");
  std::map<std::string, std::vector<std::string>> texts;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream stream(line);
    std::string notation, input;
    std::getline(stream, notation, '\t');
    std::getline(stream, input, '\t');
    if (notation == "Geohash") input = "#" + input;
    texts[notation].push_back(input);
  }
  return texts;
}

std::unique_ptr<CoordInputParser> OwnParser(const std::string& notation) {
  if (notation == "OSGB" || notation == "OSGB-WGS84") return std::make_unique<OSGBCoordInputParser>();
  if (notation == "GARS") return std::make_unique<GARSCoordInputParser>();
  if (notation == "Georef") return std::make_unique<GeorefCoordInputParser>();
  if (notation == "Geohash") return std::make_unique<GeohashCoordInputParser>();
  return std::make_unique<GeoCoordInputParser>();
}

// GeographicLib's own reader of a notation, for the notations that have one besides
// GeoCoords; it throws on a text it does not read.
using LibraryReader = void (*)(const std::string&);

// GARS and Georef decode alike: text in, cell centre out.
template <void (*Reverse)(const std::string&, double&, double&, int&, bool)>
void ReadCell(const std::string& text) {
  int precision;
  double latitude, longitude;
  Reverse(text, latitude, longitude, precision, true);
  benchmark::DoNotOptimize(latitude);
}

LibraryReader LibraryReaderOf(const std::string& notation) {
  if (notation == "MGRS" || notation == "MGRS-UPS") {
    return [](const std::string& text) {
      int zone, precision;
      bool north;
      double x, y, latitude, longitude;
      GeographicLib::MGRS::Reverse(text, zone, north, x, y, precision, true);
      GeographicLib::UTMUPS::Reverse(zone, north, x, y, latitude, longitude, false);
      benchmark::DoNotOptimize(latitude);
    };
  }
  if (notation == "OSGB" || notation == "OSGB-WGS84") {
    return [](const std::string& text) {
      int precision;
      double x, y;
      double latitude, longitude;
      GeographicLib::OSGB::GridReference(text, x, y, precision, true);
      GeographicLib::OSGB::Reverse(x, y, latitude, longitude);
      benchmark::DoNotOptimize(latitude);
    };
  }
  if (notation == "GARS") return &ReadCell<&GeographicLib::GARS::Reverse>;
  if (notation == "Georef") return &ReadCell<&GeographicLib::Georef::Reverse>;
  if (notation == "Geohash") {
    return [](const std::string& text) {
      int length;
      double latitude, longitude;
      GeographicLib::Geohash::Reverse(text.substr(1), latitude, longitude, length, true);
      benchmark::DoNotOptimize(latitude);
    };
  }
  return nullptr;
}

// The notations whose texts GeoCoords reads.
bool GeoCoordsReads(const std::string& notation) {
  return notation == "MGRS" || notation == "MGRS-UPS" || notation == "UTM" || notation == "UPS" ||
         notation == "DMS-pair" || notation == "decimal-pair";
}

void Register() {
  static const auto texts = TextsByNotation();
  static const CoordInputParserList registry = MakeCoordInputParsers(nullptr);
  for (const auto& [notation, list] : texts) {
    const std::vector<std::string>* inputs = &list;
    benchmark::RegisterBenchmark(("ParseCoordinateText/" + notation).c_str(), [inputs](benchmark::State& state) {
      for (auto _ : state) {
        for (const std::string& text : *inputs) benchmark::DoNotOptimize(ParseCoordinateText(registry, text));
      }
      state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs->size()));
    });
    std::shared_ptr<CoordInputParser> own = OwnParser(notation);
    benchmark::RegisterBenchmark(("OwnParser/" + notation).c_str(), [inputs, own](benchmark::State& state) {
      for (auto _ : state) {
        for (const std::string& text : *inputs) benchmark::DoNotOptimize(own->Parse(text));
      }
      state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs->size()));
    });
    if (GeoCoordsReads(notation)) {
      benchmark::RegisterBenchmark(("GeographicLibGeoCoords/" + notation).c_str(), [inputs](benchmark::State& state) {
        for (auto _ : state) {
          for (const std::string& text : *inputs) {
            try {
              GeographicLib::GeoCoords coords(text, true, false);
              benchmark::DoNotOptimize(coords.Latitude());
            } catch (const std::exception&) {
            }
          }
        }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs->size()));
      });
    }
    if (LibraryReader reader = LibraryReaderOf(notation)) {
      benchmark::RegisterBenchmark(("GeographicLibReader/" + notation).c_str(),
                                   [inputs, reader](benchmark::State& state) {
                                     for (auto _ : state) {
                                       for (const std::string& text : *inputs) {
                                         try {
                                           reader(text);
                                         } catch (const std::exception&) {
                                         }
                                       }
                                     }
                                     state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(inputs->size()));
                                   });
    }
  }
}

const int registered = (Register(), 0);

}  // namespace
