#include "platform/ns/TextFile.h"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

TEST(TextFileTest, MarkThenUtf8ThenDetector) {
  std::string used;
  EXPECT_EQ(ns::stringWithBytesDetectingEncoding("plain", &used), "plain");
  EXPECT_EQ(used, "UTF-8");
  EXPECT_EQ(ns::stringWithBytesDetectingEncoding(std::string("\xFE\xFF\x00\x41", 4), &used), "A");
  EXPECT_EQ(used, "UTF-16BE");
  EXPECT_EQ(ns::stringWithBytesEncoding("\x80", "windows-1252"), "\u20ac");
  // Bytes without a mapping fail rather than turning into replacement characters.
  EXPECT_FALSE(ns::stringWithBytesEncoding("\x81", "windows-1252"));
}

// Neither marked nor UTF-8: the detector's guess, not the Windows-1252 reading.
TEST(TextFileTest, DetectorNamesOtherEncodings) {
  std::string used;
  std::optional<std::string> text = ns::stringWithBytesDetectingEncoding(
      "\xCC\xEE\xF1\xEA\xE2\xE0\x2C\x20\xCA\xF0\xE0\xF1\xED\xE0\xFF\x20\xEF\xEB\xEE\xF9\xE0\xE4\xFC\x3B\x20\xD1\xE0\xED"
      "\xEA\xF2\x2D\xCF\xE5\xF2\xE5\xF0\xE1\xF3\xF0\xE3\x2C\x20\xCD\xE5\xE2\xF1\xEA\xE8\xE9\x20\xEF\xF0\xEE\xF1\xEF\xE5"
      "\xEA\xF2\x3B\x20\xCD\xEE\xE2\xEE\xF1\xE8\xE1\xE8\xF0\xF1\xEA\x2C\x20\xE2\xEE\xEA\xE7\xE0\xEB",
      &used);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "Москва, Красная площадь; Санкт-Петербург, Невский проспект; Новосибирск, вокзал");
  EXPECT_EQ(used, "WINDOWS-1251");
}

// The detector takes short Latin names for the wrong code page, and names some encodings
// as the converter does not: a DOS code page gives way to Windows-1252 unless it reads
// the names better, another Latin code page only when it reads them worse or alike, and a
// code page of another script is as the detector guessed.
TEST(TextFileTest, ALatinGuessGivesWayToWindows1252WhereThatReadsTheNamesBetter) {
  const struct {
    const char* what;
    std::string bytes;
    const char* guess;
    const char* encoding;  // as read
    const char* text;      // what that reading gives
  } kCases[] = {
      {"Spanish in Windows-1252, taken for DOS Central European", "Se\xF1or Caf\xE9\n", "IBM852", "windows-1252",
       "Se\u00f1or Caf\u00e9\n"},
      {"German in ISO-8859-1, taken for DOS Central European", "Fa\xE7" "ade D\xFCsseldorf\n", "IBM852", "windows-1252",
       "Fa\u00e7ade D\u00fcsseldorf\n"},
      {"French in Windows-1252, taken for ISO-8859-15", "c\x9Cur, \x8Cuvre, s\x9Cur\n", "ISO-8859-15", "windows-1252",
       "c\u0153ur, \u0152uvre, s\u0153ur\n"},
      {"read alike by the guess", "Fa\xE7" "ade D\xFCsseldorf\n", "ISO-8859-3", "windows-1252",
       "Fa\u00e7ade D\u00fcsseldorf\n"},
      {"Czech in DOS Central European", "\xFC\xA1\x9F" "any, Plze\xE5\n", "IBM852", "IBM852",
       "\u0158\u00ed\u010dany, Plze\u0148\n"},
      {"Czech in ISO-8859-2, which Windows-1252 reads as plausibly", "\xD8\xED\xE8" "any, Plze\xF2\n", "ISO-8859-2",
       "ISO-8859-2", "\u0158\u00ed\u010dany, Plze\u0148\n"},
      {"Polish in Windows-1250", "\xA3\xF3" "d\x9F, Gda\xF1sk\n", "WINDOWS-1250", "WINDOWS-1250",
       "\u0141\u00f3d\u017a, Gda\u0144sk\n"},
      {"Russian in Windows-1251", "\xCC\xEE\xF1\xEA\xE2\xE0\n", "WINDOWS-1251", "WINDOWS-1251",
       "\u041c\u043e\u0441\u043a\u0432\u0430\n"},
      {"Korean in EUC-KR, named by the code page that extends it", "\xBA\xCE\xBB\xEA \xB1\xA4\xC0\xE5\n", "UHC",
       "windows-949", "\ubd80\uc0b0 \uad11\uc7a5\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string encoding = ns::encodingForDetectorGuess(c.bytes, c.guess);
    EXPECT_EQ(encoding, c.encoding);
    EXPECT_EQ(ns::stringWithBytesEncoding(c.bytes, encoding.c_str()), c.text);
  }
}

TEST(TextFileTest, StrictConversion) {
  // A UTF-16 mark followed by an unpaired surrogate does not convert.
  EXPECT_FALSE(ns::stringWithBytesDetectingEncoding(std::string("\xFF\xFE\x00\xD8", 4), nullptr));
  EXPECT_FALSE(ns::stringWithBytesEncoding("x", "no-such-encoding"));
  EXPECT_EQ(ns::stringWithBytesEncoding("", "windows-1252"), "");
}

// A file read a piece at a time gives the text the whole-file reading gives, wherever a
// piece ends: inside a UTF-8 sequence, a UTF-16 surrogate pair, or text the detector
// names; a file that does not convert fails, however far its first pieces went.
TEST(TextFileTest, PiecesGiveTheWholeFilesText) {
  constexpr size_t kPiece = ns::TextFilePieces::kPieceBytes;
  const std::string cyrillic =
      "\xCC\xEE\xF1\xEA\xE2\xE0\x2C\x20\xCA\xF0\xE0\xF1\xED\xE0\xFF\x20\xEF\xEB\xEE\xF9\xE0\xE4\xFC\x3B\x20";
  std::string windows1251;
  while (windows1251.size() < 3 * kPiece) windows1251 += cyrillic;
  const struct {
    const char* name;
    std::string bytes;
    const char* encoding;  // null: detected
  } kCases[] = {
      {"UTF-8 sequence across a piece's end", std::string(kPiece - 1, 'a') + "\xE2\x82\xAC" + std::string(9, 'b'),
       nullptr},
      {"UTF-16 surrogate pair across a piece's end",
       std::string("\xFF\xFE", 2) + std::string(kPiece - 4, 'a') + std::string("\x3D\xD8\x00\xDE", 4) +
           std::string("b\0", 2),
       nullptr},
      {"the detector's guess over several pieces", windows1251, nullptr},
      {"UTF-8 for a piece, then not", std::string(kPiece + 10, 'a') + "\xE9t\xE9", nullptr},
      {"Windows-1252 named", std::string(kPiece + 10, 'a') + "\x80", "windows-1252"},
      {"an unpaired surrogate after a piece",
       std::string("\xFF\xFE", 2) + std::string(kPiece + 2, 'a') + std::string("\x00\xD8", 2), nullptr},
      {"a byte Windows-1252 leaves undefined after a piece", std::string(kPiece + 10, 'a') + "\x81", "windows-1252"},
  };
  testsupport::TempDir dir;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("text");
    testsupport::WriteFile(path, c.bytes);
    const std::optional<std::string> whole = c.encoding ? ns::stringWithContentsOfFileEncoding(path, c.encoding)
                                                        : ns::stringWithContentsOfFileUsedEncoding(path, nullptr);
    std::unique_ptr<ns::TextFilePieces> pieces = c.encoding ? ns::TextFilePieces::openWithEncoding(path, c.encoding)
                                                            : ns::TextFilePieces::openDetectingEncoding(path, nullptr);
    std::string text;
    int count = 0;
    while (pieces && pieces->appendPiece(&text)) ++count;
    if (!whole) {
      EXPECT_TRUE(!pieces || pieces->failed());
      continue;
    }
    ASSERT_TRUE(pieces);
    EXPECT_FALSE(pieces->failed());
    EXPECT_GE(count, 2);
    EXPECT_EQ(text, *whole);
  }
}

}  // namespace
