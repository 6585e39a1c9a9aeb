// pdbgen: makes a places database of the whole world from data Debian ships and an
// OpenStreetMap extract.
//
//   pdbgen --iso-codes DIR --zones zone1970.tab [--osm EXTRACT.osm.pbf] OUTPUT.gz
//
// - Countries and their subdivisions: iso_3166-1.json and iso_3166-2.json of the
//   iso-codes folder (names and codes; top-level subdivisions only).
// - Continents: each country goes to the continent of the first time zone that lists it
//   in zone1970.tab (the zone's area name, the Americas split at the isthmus, the ocean
//   areas by position); countries without a zone go to Antarctica.
// - Cities: every zone's principal city (its name from the zone identifier, at the
//   zone's coordinates, in the first country listed), and the place nodes of the extract
//   (city, town, village, suburb, quarter, neighbourhood, hamlet) with a name, in the
//   country their "addr:country" or "is_in:country_code" tag names. Otherwise, as the
//   extract holds only Monaco and French communes around it: the municipalities are
//   French except Monaco itself, and the smaller places are Monegasque inside the
//   principality's box and French outside it.
// - A city goes to the subdivision of its country that has its name; otherwise to a
//   region standing for the whole country (the country's name and code).
// - Populations: the extract's "population" tag when it is a number, otherwise a typical
//   size for the place kind; every zone city counts one million. Regions, countries,
//   continents and the world sum their cities. The country capital and currency are
//   left empty: the sources hold neither.
// - Bounds: the union of the places' squares, except that Monaco and its districts keep
//   to the principality's box, which the squares of its towns overrun by kilometres.
// - Ids: the world 0, continents 1 to 7, countries 1000 plus their numeric code, regions
//   from 100000 and cities from 1000000, in the order written.
#include <rapidjson/document.h>
#include <osmium/handler.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/visitor.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/WorldCoordinates.h"
#include "tools/cli/CommandLine.h"
#include "tools/pdb_writer/PDBWriter.h"

namespace {

struct Continent {
  const char* name;
  const char* code;
};
constexpr Continent kContinents[] = {{"Africa", "AF"},       {"Antarctica", "AN"},    {"Asia", "AS"},
                                     {"Europe", "EU"},       {"North America", "NA"}, {"Oceania", "OC"},
                                     {"South America", "SA"}};
enum { kAfrica, kAntarctica, kAsia, kEurope, kNorthAmerica, kOceania, kSouthAmerica };

struct City {
  std::string name;
  double lon, lat;
  uint32_t population;
};

struct Country {
  std::string code, name;
  int numeric = 0;
  int continent = kAntarctica;
  bool hasZone = false;
  // A zone shared by several countries stands in the first one listed (Europe/Paris for
  // France and Monaco): the others take their largest city instead when they have one.
  bool zoneIsOwn = false;
  double lon = 0, lat = 0;
  std::vector<std::pair<std::string, std::string>> subdivisions;  // code, name
  std::vector<City> cities;
};

bool ReadJSON(const std::string& path, rapidjson::Document* doc) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  doc->Parse(text.str().c_str());
  return in && !doc->HasParseError() && doc->IsObject();
}

// A text member of a JSON object; null when it is missing or not text.
const char* TextMember(const rapidjson::Value& object, const char* name) {
  auto member = object.FindMember(name);
  return member != object.MemberEnd() && member->value.IsString() ? member->value.GetString() : nullptr;
}

// The array under the key of an iso-codes file; null when it is missing or not an array.
const rapidjson::Value* EntryArray(const rapidjson::Document& doc, const char* key, std::string* error) {
  auto member = doc.FindMember(key);
  if (member == doc.MemberEnd() || !member->value.IsArray()) {
    *error = std::string("no array \"") + key + "\"";
    return nullptr;
  }
  return &member->value;
}

// A file of another shape (a new release of iso-codes) must end in a line that says
// so, not in an assertion deep in the JSON library.
bool ReadCountries(const rapidjson::Document& doc, std::map<std::string, Country>* countries, std::string* error) {
  const rapidjson::Value* entries = EntryArray(doc, "3166-1", error);
  if (!entries) return false;
  for (const auto& entry : entries->GetArray()) {
    const char* code = entry.IsObject() ? TextMember(entry, "alpha_2") : nullptr;
    const char* name = code ? TextMember(entry, "common_name") : nullptr;
    if (!name && code) name = TextMember(entry, "name");
    const char* numeric = code ? TextMember(entry, "numeric") : nullptr;
    if (!code || !name || !numeric) {
      *error = "a \"3166-1\" entry without text \"alpha_2\", \"name\" and \"numeric\"";
      return false;
    }
    Country country;
    country.code = code;
    country.name = name;
    country.numeric = std::atoi(numeric);
    (*countries)[country.code] = country;
  }
  return true;
}

bool ReadSubdivisions(const rapidjson::Document& doc, std::map<std::string, Country>* countries, std::string* error) {
  const rapidjson::Value* entries = EntryArray(doc, "3166-2", error);
  if (!entries) return false;
  for (const auto& entry : entries->GetArray()) {
    if (!entry.IsObject()) {
      *error = "a \"3166-2\" entry that is no object";
      return false;
    }
    if (entry.HasMember("parent")) continue;
    const char* code = TextMember(entry, "code");
    const char* name = TextMember(entry, "name");
    if (!code || !name) {
      *error = "a \"3166-2\" entry without text \"code\" and \"name\"";
      return false;
    }
    const std::string text = code;
    auto country = countries->find(text.substr(0, text.find('-')));
    if (country != countries->end()) country->second.subdivisions.emplace_back(text, name);
  }
  return true;
}

// "+4230+00131" or "+394450-1045900": degrees, minutes and maybe seconds.
bool ParseISO6709(const std::string& text, double* lat, double* lon) {
  size_t split = text.find_first_of("+-", 1);
  if (split == std::string::npos) return false;
  auto parse = [](const std::string& part, int degreeDigits, double* out) {
    if (part.size() < size_t(1 + degreeDigits + 2)) return false;
    double sign = part[0] == '-' ? -1 : 1;
    std::string digits = part.substr(1);
    double deg = std::stod(digits.substr(0, degreeDigits));
    double min = std::stod(digits.substr(degreeDigits, 2));
    double sec = digits.size() >= size_t(degreeDigits + 4) ? std::stod(digits.substr(degreeDigits + 2, 2)) : 0;
    *out = sign * (deg + min / 60 + sec / 3600);
    return true;
  };
  return parse(text.substr(0, split), 2, lat) && parse(text.substr(split), 3, lon);
}

int ContinentOfZone(const std::string& zone, double lat, double lon) {
  std::string area = zone.substr(0, zone.find('/'));
  if (area == "Europe") return kEurope;
  if (area == "Africa") return kAfrica;
  if (area == "Asia") return kAsia;
  if (area == "Australia" || area == "Pacific") return kOceania;
  if (area == "Antarctica") return kAntarctica;
  if (area == "America") return lat < 12.5 && lon > -79.4 ? kSouthAmerica : kNorthAmerica;
  if (area == "Indian") return lon > 60 ? kAsia : kAfrica;
  if (area == "Atlantic") {
    if (lat > 35 && lon > -30) return kEurope;
    if (lat < 0 && lon < -20) return kSouthAmerica;
    return lon > -30 ? kAfrica : kNorthAmerica;
  }
  return kAntarctica;
}

// The principality, west, south, east, north: the extract's small places inside it are
// Monegasque, and Monaco and its districts are bounded by it (see KeepWithin).
constexpr double kMonacoBox[4] = {7.409, 43.72, 7.44, 43.752};

// A city's square grows with its population (the reader's rule), so the union of its
// places' squares puts a small country kilometres into its neighbours and the sea; a map
// package cut around the country would then not contain it. The country and its
// regions keep to the box where their places are known to lie.
void KeepWithin(PDBWriterPlace* place, const Bounds2Cd& box, int levels) {
  Bounds2Cd& bounds = place->bounds;
  if (!bounds.IsEmpty() && bounds.Intersects(box)) {
    bounds = {{{std::max(bounds.min().x, box.min().x), std::max(bounds.min().y, box.min().y)},
               {std::min(bounds.max().x, box.max().x), std::min(bounds.max().y, box.max().y)}}};
  }
  if (levels > 1) {
    for (PDBWriterPlace& child : place->children) KeepWithin(&child, box, levels - 1);
  }
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

uint32_t TypicalPopulation(const std::string& place) {
  static const std::map<std::string, uint32_t> kSizes = {{"city", 100000}, {"town", 10000},   {"village", 1000},
                                                         {"suburb", 5000}, {"quarter", 2000}, {"neighbourhood", 500},
                                                         {"hamlet", 100}};
  auto found = kSizes.find(place);
  return found == kSizes.end() ? 0 : found->second;
}

class PlaceNodes : public osmium::handler::Handler {
 public:
  explicit PlaceNodes(std::map<std::string, Country>* countries) : countries_(countries) {}

  void node(const osmium::Node& node) {
    const char* place = node.tags()["place"];
    const char* name = node.tags()["name"];
    if (!place || !name || !*name || !TypicalPopulation(place) || !node.location().valid()) return;
    double lon = node.location().lon(), lat = node.location().lat();
    const char* tagged = node.tags()["addr:country"];
    if (!tagged) tagged = node.tags()["is_in:country_code"];
    std::string kind = place;
    bool municipality = kind == "city" || kind == "town" || kind == "village";
    bool inMonacoBox = lon > kMonacoBox[0] && lon < kMonacoBox[2] && lat > kMonacoBox[1] && lat < kMonacoBox[3];
    std::string code;
    if (tagged) {
      code = tagged;
    } else if (municipality) {
      code = std::string(name) == "Monaco" ? "MC" : "FR";
    } else {
      code = inMonacoBox ? "MC" : "FR";
    }
    auto country = countries_->find(code);
    if (country == countries_->end()) return;
    for (const City& city : country->second.cities) {
      if (city.name == name) return;  // already there as a zone city
    }
    uint32_t population = TypicalPopulation(place);
    if (const char* tag = node.tags()["population"]) {
      uint32_t value = 0;
      auto [end, ec] = std::from_chars(tag, tag + std::strlen(tag), value);
      if (ec == std::errc() && *end == 0) population = value;
    }
    country->second.cities.push_back({name, lon, lat, population});
  }

 private:
  std::map<std::string, Country>* countries_;
};

const char kHelp[] =
    "usage: pdbgen --iso-codes DIR --zones zone1970.tab [--osm EXTRACT] OUTPUT.gz\n"
    "  --iso-codes DIR  the iso-codes JSON folder (iso_3166-1.json, iso_3166-2.json)\n"
    "  --zones FILE     the time zone table zone1970.tab\n"
    "  --osm EXTRACT    an OpenStreetMap extract whose place nodes become cities\n"
    "  OUTPUT.gz        the places database to write\n"
    "exit status: 0 written, 1 an input cannot be read or the output written,\n"
    "2 a command line it cannot use\n";

}  // namespace

int main(int argc, char** argv) {
  const char* tool = "pdbgen";
  cli::Arguments args(argc, argv);
  std::string isoDir, zonesPath, osmPath, output;
  for (std::string_view arg; args.Next(&arg);) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--iso-codes" || arg == "--zones" || arg == "--osm") {
      std::string_view value;
      if (!args.Value(&value) || value.empty()) return cli::UsageError(tool, std::string(arg) + " needs a value");
      (arg == "--iso-codes" ? isoDir : arg == "--zones" ? zonesPath : osmPath) = value;
    } else if (arg.starts_with("-")) {
      return cli::UsageError(tool, "unknown option " + std::string(arg));
    } else if (!output.empty()) {
      return cli::UsageError(tool, "more than one output path");
    } else {
      output = arg;
    }
  }
  if (isoDir.empty() || zonesPath.empty()) return cli::UsageError(tool, "needs --iso-codes and --zones");
  if (output.empty()) return cli::UsageError(tool, "needs an output path");

  rapidjson::Document countriesJSON, subdivisionsJSON;
  if (!ReadJSON(isoDir + "/iso_3166-1.json", &countriesJSON) ||
      !ReadJSON(isoDir + "/iso_3166-2.json", &subdivisionsJSON)) {
    std::cerr << "pdbgen: cannot read the iso-codes in " << isoDir << "\n";
    return 1;
  }
  std::map<std::string, Country> countries;
  std::string shapeError;
  if (!ReadCountries(countriesJSON, &countries, &shapeError) ||
      !ReadSubdivisions(subdivisionsJSON, &countries, &shapeError)) {
    std::cerr << "pdbgen: the iso-codes in " << isoDir << " are not as expected: " << shapeError << "\n";
    return 1;
  }

  std::ifstream zones(zonesPath);
  if (!zones) {
    std::cerr << "pdbgen: cannot read " << zonesPath << "\n";
    return 1;
  }
  for (std::string line; std::getline(zones, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    double lat, lon;
    if (fields.size() < 3 || !ParseISO6709(fields[1], &lat, &lon)) continue;
    std::vector<std::string> codes;
    std::stringstream codeList(fields[0]);
    for (std::string code; std::getline(codeList, code, ',');) codes.push_back(code);
    for (const std::string& code : codes) {
      auto country = countries.find(code);
      if (country == countries.end() || country->second.hasZone) continue;
      country->second.hasZone = true;
      country->second.zoneIsOwn = code == codes.front();
      country->second.continent = ContinentOfZone(fields[2], lat, lon);
      country->second.lon = lon;
      country->second.lat = lat;
    }
    auto first = countries.find(codes.front());
    if (first == countries.end()) continue;
    std::string city = fields[2].substr(fields[2].rfind('/') + 1);
    for (char& c : city) {
      if (c == '_') c = ' ';
    }
    first->second.cities.push_back({city, lon, lat, 1000000});
  }

  if (!osmPath.empty()) {
    try {
      osmium::io::Reader reader(osmPath, osmium::osm_entity_bits::node);
      PlaceNodes handler(&countries);
      osmium::apply(reader, handler);
      reader.close();
    } catch (const std::exception& e) {
      std::cerr << "pdbgen: cannot read " << osmPath << ": " << e.what() << "\n";
      return 1;
    }
  }

  PDBWriterPlace world;
  world.id = 0;
  world.name = "Earth";
  world.code = "--";
  for (int i = 0; i < 7; ++i) {
    PDBWriterPlace& continent = world.Add({});
    continent.id = i + 1;
    continent.name = kContinents[i].name;
    continent.code = kContinents[i].code;
  }
  int32_t regionId = 100000, cityId = 1000000;
  size_t cityCount = 0;
  for (auto& [code, country] : countries) {
    PDBWriterPlace node;
    node.id = 1000 + country.numeric;
    node.name = country.name;
    node.code = country.code;
    if (!country.zoneIsOwn && !country.cities.empty()) {
      const City* largest = &country.cities.front();
      for (const City& city : country.cities) {
        if (city.population > largest->population) largest = &city;
      }
      Vec2Ci p = LonLatToWorldCi(largest->lon, largest->lat);
      node.x = p.x;
      node.y = p.y;
    } else if (country.hasZone) {
      Vec2Ci p = LonLatToWorldCi(country.lon, country.lat);
      node.x = p.x;
      node.y = p.y;
    }
    std::map<std::string, size_t> regionByName;
    for (const auto& [subCode, subName] : country.subdivisions) {
      PDBWriterPlace& region = node.Add({});
      region.id = regionId++;
      region.name = subName;
      region.code = subCode;
      region.x = node.x;
      region.y = node.y;
      regionByName.emplace(Lower(subName), node.children.size() - 1);
    }
    for (const City& city : country.cities) {
      auto found = regionByName.find(Lower(city.name));
      size_t index;
      if (found != regionByName.end()) {
        index = found->second;
      } else {
        auto whole = regionByName.find("");
        if (whole == regionByName.end()) {
          PDBWriterPlace& region = node.Add({});
          region.id = regionId++;
          region.name = country.name;
          region.code = country.code;
          whole = regionByName.emplace("", node.children.size() - 1).first;
        }
        index = whole->second;
      }
      PDBWriterPlace leaf;
      leaf.id = cityId++;
      leaf.name = city.name;
      Vec2Ci p = LonLatToWorldCi(city.lon, city.lat);
      leaf.x = p.x;
      leaf.y = p.y;
      leaf.population = city.population;
      node.children[index].children.push_back(std::move(leaf));
      ++cityCount;
    }
    world.children[size_t(country.continent)].children.push_back(std::move(node));
  }
  ComputePlaceBounds(&world);
  if (!osmPath.empty()) {
    Bounds2Cd monaco = Bounds2Cd::Empty();
    monaco.Extend(LonLatToWorldCd(kMonacoBox[0], kMonacoBox[1]));
    monaco.Extend(LonLatToWorldCd(kMonacoBox[2], kMonacoBox[3]));
    for (PDBWriterPlace& continent : world.children) {
      for (PDBWriterPlace& country : continent.children) {
        if (country.code == "MC") KeepWithin(&country, monaco, 2);
      }
    }
  }
  SumPlacePopulations(&world);
  if (!WritePlacesDatabase(output, world)) {
    std::cerr << "pdbgen: cannot write " << output << "\n";
    return 1;
  }
  std::cout << "pdbgen: " << countries.size() << " countries, " << cityCount << " cities -> " << output << "\n";
  return 0;
}
