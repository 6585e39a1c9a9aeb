/*
 * Supplies the text of labels: FeatureLabelText finds an object's tag, applies the symbolizer's
 * letter case and copies the result into a fixed buffer, cut at a character boundary. The
 * transliteration functions convert between scripts with ICU, using a clone per thread of
 * prototypes that are built once. Text that cannot be converted comes back unchanged instead of
 * raising an error.
 */
#include "mapview/LabelText.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "data/LocalizedFeature.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"
#include "platform/ns/String.h"
#include "style/Symbolizers.h"

namespace {

enum Transform { kToLatin, kLatinToCyrillic, kTransformCount };

// Indexed by Transform, so the order must follow the enum.
const char* const kTransformIds[kTransformCount] = {"Any-Latin", "Latin-Cyrillic"};

struct Prototypes {
  const icu::Transliterator* transforms[kTransformCount] = {};
};

// Building a transliterator from its rules is slow, so each is built once per process.
// The prototypes are never deleted: the clones that threads use share their rule data,
// and a thread may still transliterate while the process exits.
const icu::Transliterator* Prototype(Transform transform) {
  // The language runs this initialiser once even if several threads arrive together; the others
  // wait until both transforms are built.
  static const Prototypes* const prototypes = [] {
    auto* built = new Prototypes;
    for (int i = 0; i < kTransformCount; ++i) {
      UErrorCode status = U_ZERO_ERROR;
      icu::Transliterator* made =
          icu::Transliterator::createInstance(icu::UnicodeString(kTransformIds[i], -1, US_INV), UTRANS_FORWARD, status);
      // A transform that cannot be created is stored as null and not tried again, so its texts
      // stay unconverted for the life of the process.
      if (U_FAILURE(status)) {
        delete made;
        made = nullptr;
      }
      built->transforms[i] = made;
    }
    return built;
  }();
  return prototypes->transforms[transform];
}

// A transliterator changes internal state while it runs, so no two threads may share
// one: every thread transliterates with clones of its own.
icu::Transliterator* ThreadTransliterator(Transform transform) {
  thread_local std::unique_ptr<icu::Transliterator> clones[kTransformCount];
  if (!clones[transform]) {
    const icu::Transliterator* prototype = Prototype(transform);
    if (!prototype) return nullptr;
    clones[transform].reset(prototype->clone());
  }
  return clones[transform].get();
}

std::string Transliterate(std::string_view text, Transform transform) {
  if (text.empty()) return {};
  // ICU takes the length as a 32-bit integer, and fromUTF8 would put replacement characters in
  // place of malformed bytes. Such texts are returned as they came.
  if (text.size() > INT32_MAX || !ns::isValidUTF8(text)) return std::string(text);
  icu::Transliterator* transliterator = ThreadTransliterator(transform);
  if (!transliterator) return std::string(text);
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  transliterator->transliterate(unicode);
  std::string result;
  unicode.toUTF8String(result);
  return result;
}

}  // namespace

std::string ApplyTextCase(std::string_view text, int textCase) {
  if (!ns::isValidUTF8(text)) return std::string(text);
  switch (textCase) {
    case 1:
      return ns::uppercase(text);
    case 2:
      return ns::lowercase(text);
    case 3:
      return ns::capitalized(text);
    default:
      return std::string(text);
  }
}

std::string TransliterateToLatin(std::string_view text) { return Transliterate(text, kToLatin); }

std::string TransliterateLatinToCyrillic(std::string_view text) { return Transliterate(text, kLatinToCyrillic); }

// Returns the bytes copied without the terminator, which is written whenever there is a buffer.
// Example: "aé" is 61 C3 A9; with size 3 the length starts at 2, where A9 is a continuation byte,
// so it drops to 1 and the result is "a".
size_t CopyUtf8Truncated(std::string_view text, char* out, size_t size) {
  if (!out || size == 0) return 0;
  size_t length = text.size();
  if (length >= size) {
    length = size - 1;
    // Back off the continuation bytes of a character that does not fit whole.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  if (length) std::memcpy(out, text.data(), length);
  out[length] = 0;
  return length;
}

// False covers an empty text as well as a missing tag, and out then holds an empty string as long
// as it has room for one.
bool FeatureLabelText(const text_symbolizer_t& symbolizer, const map_obj_t* object, char* out, size_t size) {
  if (!out || size == 0) return false;
  out[0] = 0;
  if (symbolizer.textKey == 0 || !object) return false;
  const feature_t* tag = FindLocalizedFeature(object, symbolizer.textKey);
  if (!tag) return false;
  const MetadataSet* schema = FeatureSetSchema(object->features);
  if (!schema) return false;
  feature_t value;
  // Copying the bytes out means that nothing here depends on how the stored record is aligned.
  std::memcpy(&value, tag, sizeof value);
  switch (schema->GetKeyType(value.key)) {
    case kKeyTypeInteger: {
      // Room enough for the longest 32-bit value, "-2147483648", which takes 12 bytes with its
      // terminator.
      char digits[16];
      std::snprintf(digits, sizeof digits, "%i", static_cast<int>(value.value.i));
      return CopyUtf8Truncated(digits, out, size) > 0;
    }
    case kKeyTypeString: {
      if (!value.value.str) return false;
      std::string_view text = value.value.str;
      if (symbolizer.textCase == 0) return CopyUtf8Truncated(text, out, size) > 0;
      // Case is changed before the cut, since it can alter the number of bytes. The temporary
      // string lives until the copy is done.
      return CopyUtf8Truncated(ApplyTextCase(text, symbolizer.textCase), out, size) > 0;
    }
    default:
      return false;
  }
}
