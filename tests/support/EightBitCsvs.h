// CSV files of pins whose names are written in 8-bit code pages, as other programs write
// them: names a wrong reading of the code page turns into other letters or symbols.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

struct EightBitCsv {
  const char* file;
  const char* encoding;  // what the names are written in
  std::string bytes;
  std::vector<std::string> names;  // each row's, in UTF-8
  const char* readAs;              // the encoding that reads them, as the import screen names it
};

namespace eightbit {

// The code points of UTF-8 text.
inline std::u32string CodePoints(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? c : c & (0x7F >> length);
    for (int k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += point;
    i += length;
  }
  return out;
}

// UTF-8 text in ISO-8859-1, or Windows-1252 where that differs (œ and Œ).
inline std::string Latin(const std::string& text) {
  std::string out;
  for (char32_t c : CodePoints(text)) out += static_cast<char>(c == U'\u0153' ? 0x9C : c == U'\u0152' ? 0x8C : c);
  return out;
}

// The few Hangul syllables of the Korean names, in EUC-KR.
inline std::string EucKr(const std::string& text) {
  std::string out;
  for (char32_t c : CodePoints(text)) {
    switch (c) {
      case U'\ubd80': out += "\xBA\xCE"; break;  // 부
      case U'\uc0b0': out += "\xBB\xEA"; break;  // 산
      case U'\uad11': out += "\xB1\xA4"; break;  // 광
      case U'\uc7a5': out += "\xC0\xE5"; break;  // 장
      default: out += static_cast<char>(c);
    }
  }
  return out;
}

inline EightBitCsv Make(const char* file, const char* encoding, const std::vector<std::string>& names,
                        std::string (*encode)(const std::string&), const char* readAs) {
  EightBitCsv csv{file, encoding, "name,lat,lon\n", names, readAs};
  char position[48];
  for (size_t i = 0; i < names.size(); ++i) {
    std::snprintf(position, sizeof position, ",%.4f,%.4f\n", 44.0 + double(i / 1000) * 0.003,
                  6.0 + double(i % 1000) * 0.005);
    csv.bytes += encode(names[i]) + position;
  }
  return csv;
}

// Two words picked from the list for each of `rows` rows, the same every time; in about
// `percent` of the rows the first is picked from `first` instead.
inline std::vector<std::string> Picked(const std::vector<std::string>& words, size_t rows,
                                       const std::vector<std::string>& first = {}, uint32_t percent = 0) {
  std::vector<std::string> names;
  uint32_t x = 7;
  auto next = [&] {
    x = x * 1103515245u + 12345u;
    return x >> 16;
  };
  for (size_t i = 0; i < rows; ++i) {
    const bool fromFirst = next() % 100 < percent;
    const std::string word = fromFirst ? first[next() % first.size()] : words[next() % words.size()];
    names.push_back(word + " " + words[next() % words.size()]);
  }
  return names;
}

}  // namespace eightbit

// The five files: Spanish names in Windows-1252, German ones in ISO-8859-1, names of which
// a fifth hold a French œ in Windows-1252, Korean ones in EUC-KR, and names with all sorts of Western
// accents in ISO-8859-1.
inline std::vector<EightBitCsv> EightBitCsvs() {
  using eightbit::Make;
  const std::vector<std::string> accented = {
      "Café",     "Crème",    "Zürich",   "Málaga",  "São Paulo", "Ærø",     "Ñandú",   "Curaçao",
      "Île",      "Reykjavík", "Açores",  "Smörgås", "Straße",    "Élysée",  "Göteborg", "Córdoba",
      "Bräunlingen", "Jalapeño", "Besançon", "Noël",  "Naïve",     "Piñata",  "Ångström", "Österreich",
      "Fjörður",  "Hôtel",    "Garçon",   "Tórshavn", "Fürth",     "Ourém",   "Pécs",    "Þingvellir"};
  const std::vector<std::string> withOe = {"Œuvre", "cœur", "sœur", "bœuf", "Cœur d'Alene", "nœud", "vœu", "manœuvre"};
  return {
      Make("Senor.csv", "Windows-1252", std::vector<std::string>(5000, "Señor Café"), eightbit::Latin,
           "Windows-1252"),
      Make("Facade.csv", "ISO-8859-1", std::vector<std::string>(5000, "Façade Düsseldorf"), eightbit::Latin,
           "Windows-1252"),
      Make("Oeuvre.csv", "Windows-1252", eightbit::Picked(accented, 3000, withOe, 18), eightbit::Latin,
           "Windows-1252"),
      Make("Busan.csv", "EUC-KR", std::vector<std::string>(5000, "부산 광장"), eightbit::EucKr, "Windows-949"),
      Make("Accents.csv", "ISO-8859-1", eightbit::Picked(accented, 3000), eightbit::Latin, "Windows-1252"),
  };
}

}  // namespace testsupport
