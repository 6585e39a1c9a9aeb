// Three-word addresses («///alpha.bravo.charlie», «alpha bravo charlie»), read through the
// platform's three-word-address converter. Without a converter (its files are not
// installed) the notation recognises nothing. Label "what3words".
//
// Thread safety: the converter is immutable once built; any thread.
#pragma once

#include <memory>
#include <string>

#include "app/base/CoordInputParser.h"

namespace w3w {
class Converter;
}

class W3wCoordInputParser : public CoordInputParser {
 public:
  // The converter may be null.
  explicit W3wCoordInputParser(std::shared_ptr<const w3w::Converter> converter);
  ~W3wCoordInputParser() override;

  Result Parse(const std::string& text) const override;

 private:
  std::shared_ptr<const w3w::Converter> converter_;
};
