/*
 * Compresses one layer of signed 16-bit samples into a GFWX file held in memory. GFWXEncode checks
 * the options, writes the header words, transforms and quantizes the samples, and then codes the
 * coefficients from the coarsest level to the finest. EncodeBlock turns one block of one level
 * into variable-length codes, which a BitWriter packs into 32-bit words. The order of coefficients
 * and the choice of codes must mirror the decoder step by step, because the stream itself does not
 * say which code was used.
 */
#include "tools/gfwx/GFWXEncoder.h"

#include <algorithm>
#include <limits>

#include "data/GFWX.h"
#include "data/GFWXCoding.h"
#include "data/GFWXWavelet.h"

using namespace gfwx;

namespace {

// Bits packed into 32-bit words from the most significant bit down.
class BitWriter {
 public:
  // The writer appends to the caller's vector, which must outlive it; nothing else may append
  // before Flush, or the words would end up out of order.
  explicit BitWriter(std::vector<uint32_t>& words) : words_(words) {}

  // The low `count` bits (0 .. 32) of value.
  void Put(uint32_t value, int count) {
    if (count == 0) return;
    // A count of 32 is handled apart because shifting a 32-bit value by 32 is undefined. Fewer
    // than 32 bits are pending on entry, so at most 63 are held here and the 64-bit store cannot
    // overflow.
    pending_ = (pending_ << count) | (count == 32 ? value : value & ((1u << count) - 1));
    bits_ += count;
    if (bits_ >= 32) {
      // With 30 bits pending and 5 added, the upper 32 go out as a word and 3 stay behind.
      bits_ -= 32;
      words_.push_back(static_cast<uint32_t>(pending_ >> bits_));
      pending_ &= (uint64_t{1} << bits_) - 1;
    }
  }

  // Pads the last word with zeros.
  void Flush() {
    // Nothing is added when the last word is already full.
    if (bits_) Put(0, 32 - bits_);
  }

 private:
  std::vector<uint32_t>& words_;
  uint64_t pending_ = 0;
  int bits_ = 0;
};

// The decoder's UnsignedDecode in reverse: x / 2^pot in unary (at most 11 zeros, then a
// one) and the low pot bits; 12 zeros escape to a parameter four larger (binary part
// at most 24 bits) for what is left above 12 * 2^pot.
void UnsignedCode(BitWriter& out, int pot, uint32_t x) {
  for (;;) {
    // With pot 2, 13 is coded as 000 1 01: three zeros for 13 / 4, the one, then the remainder 1.
    // For 50 the quotient is 12, so twelve zeros go out and the remaining 2 is coded with pot 6 as
    // 1 000010.
    const int binaryBits = std::min(pot, 24);
    const uint32_t unary = x >> binaryBits;
    if (unary >= 12 && pot < 108) {
      out.Put(0, 12);
      x -= 12u << binaryBits;
      pot += 4;
      continue;
    }
    out.Put(0, static_cast<int>(unary));
    out.Put(1, 1);
    // Put keeps only the low bits, so the part already sent in unary drops out here.
    out.Put(x, binaryBits);
    return;
  }
}

// Folds the sign into the lowest bit so that small values of either sign get short codes: 0, 1,
// -1, 2, -2 become 0, 1, 2, 3, 4.
void InterleavedCode(BitWriter& out, int pot, int32_t s) {
  UnsignedCode(out, pot, s <= 0 ? 2u * Magnitude(s) : 2u * static_cast<uint32_t>(s) - 1u);
}

void SignedCode(BitWriter& out, int pot, int32_t s) {
  UnsignedCode(out, pot, Magnitude(s));
  // Zero has no sign, so no bit is spent on it, and the decoder must not read one.
  if (s) out.Put(s > 0 ? 1 : 0, 1);
}

// The coefficients of one block at one level, in the order DecodeBlock reads them.
void EncodeBlock(const Plane& image, BitWriter& out, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t step,
                 int encoder, int quality, bool hasDC) {
  const int64_t width = x1 - x0;
  const int64_t height = y1 - y0;
  // The sample at the block's corner belongs to no level, as the loop below never visits it, so it
  // is written first and on its own.
  if (hasDC && width > 0 && height > 0) SignedCode(out, 4, image.row(y0)[x0]);
  Context context;
  uint32_t run = 0;
  // Zero means that runs of zeros are not counted. With the high bit rate encoder it stays zero,
  // because that branch never reaches the update at the end of the loop.
  int runCoder = encoder == kTurbo ? TurboRunCoder(step, quality) : 0;
  for (int64_t y = 0; y < height; y += step) {
    const int32_t* row = image.row(y0 + y) + x0;
    // Visits just the positions new at this level. With step 2, row 0 takes x = 2, 6, 10 and row 2
    // takes x = 0, 2, 4; multiples of 4 in both directions belong to coarser levels.
    const int64_t xStep = (y & step) ? step : step * 2;
    for (int64_t x = xStep - step; x < width; x += xStep) {
      int32_t s = row[x];
      if (runCoder && s == 0) {
        ++run;
        continue;
      }
      if (encoder == kHighBitrate) {
        InterleavedCode(out, HighBitratePot(context), s);
        UpdateHighBitrate(context, s);
        continue;
      }
      if (runCoder) {
        // A value that ends a run is not 0: negatives move one closer to it.
        UnsignedCode(out, runCoder, run);
        run = 0;
        // After this -1 is coded as 0 and -2 as -1, while positive values stay as they are, so the
        // shortest code is not wasted on a zero that cannot occur.
        if (s < 0) ++s;
      }
      if (encoder == kTurbo) {
        InterleavedCode(out, 1, s);
        continue;
      }
      // The contextual encoder works out its context afresh from the neighbours for each
      // coefficient; otherwise the one carried from earlier coefficients is used.
      if (encoder == kContextual) context = NeighbourContext(image, x0, y0, x1, y1, x, y, step);
      const CoefficientCode code = SelectCode(context, false);
      if (code.magnitudeAndSign) {
        SignedCode(out, code.pot, s);
      } else {
        InterleavedCode(out, code.pot, s);
      }
      UpdateAfterCoefficient(encoder, quality, s, context, runCoder);
    }
  }
  // Zeros at the end of a block have no value after them to trigger the run code, so the count is
  // written here.
  if (run) UnsignedCode(out, runCoder, run);
}

bool Fail(std::string* error, const char* message) {
  if (error) *error = message;
  return false;
}

}  // namespace

bool GFWXEncode(const int16_t* samples, uint32_t width, uint32_t height, const GFWXEncodeOptions& options,
                std::vector<uint8_t>& file, std::string* error) {
  constexpr uint32_t kMaxSide = uint32_t{1} << 30;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    return Fail(error, "width and height must be 1 .. 2^30");
  if (options.quality < 1 || options.quality > kQualityMax) return Fail(error, "quality must be 1 .. 1024");
  if (options.blockSize < 2 || options.blockSize > 30) return Fail(error, "block size must be 2 .. 30");
  if (options.filter < 0 || options.filter > kMaxFilter) return Fail(error, "filter must be 0 .. 8");
  if (options.encoder < kTurbo || options.encoder > kHighBitrate) return Fail(error, "encoder must be 0 .. 3");
  if (options.intent < 0 || options.intent > 255 || (options.intent >= 2 && options.intent <= 6))
    return Fail(error, "intent must be 0 .. 255 and not a Bayer pattern (2 .. 6)");
  if (options.bitDepth < 0 || options.bitDepth > 16) return Fail(error, "bit depth must be 0 (automatic) .. 16");
  if (options.chromaScale < 1 || options.chromaScale > 256) return Fail(error, "chroma scale must be 1 .. 256");

  GFWXHeader header;
  header.version = 1;
  header.width = width;
  header.height = height;
  header.layers = 1;
  header.channels = 1;
  // Automatic depth gives 15, the value bits of a signed 16-bit sample without its sign.
  header.bitDepth = options.bitDepth ? options.bitDepth : std::numeric_limits<int16_t>::digits;
  header.isSigned = 1;
  header.quality = options.quality;
  header.chromaScale = options.chromaScale;
  header.blockSize = options.blockSize;
  header.filter = options.filter;
  header.quantization = 0;
  header.encoder = options.encoder;
  header.intent = options.intent;

  // Eight fixed words come first; the last gives the length of the metadata that follows, so a
  // reader knows where the coded data begins.
  std::vector<uint32_t> words = {kMagic,
                                 header.version,
                                 width,
                                 height,
                                 PackCounts(header),
                                 PackFormat(header),
                                 PackCoding(header),
                                 static_cast<uint32_t>(options.metadata.size())};
  words.insert(words.end(), options.metadata.begin(), options.metadata.end());
  {
    BitWriter program(words);
    SignedCode(program, 2, -1);  // no channel transform
    // The few bits are padded to a whole word, so the blocks' sizes that follow start on a word
    // boundary.
    program.Flush();
  }

  // Below the top quality the samples are scaled by 8 so that rounding in the transform costs less
  // precision, and Quantize gets a maximum scaled by the same 8. At quality 1024 the values stay
  // unscaled.
  const int boost = options.quality == kQualityMax ? 1 : 8;
  std::vector<int32_t> coefficients(size_t{width} * height);
  for (size_t i = 0; i < coefficients.size(); ++i) coefficients[i] = samples[i] * boost;
  const Plane image{coefficients.data(), width, height};
  Lift(image, options.filter, options.filter >= kLinearLimitedVertical ? options.filter : kAllVerticalLevels);
  Quantize(image, options.quality, int64_t{kQualityMax} * boost);

  const int64_t trancheHeight = TrancheHeight(options.filter, height);
  std::vector<uint32_t> blockWords;
  std::vector<uint32_t> sizes;
  for (int64_t tranche = 0; tranche * trancheHeight < height; ++tranche) {
    const int64_t top = tranche * trancheHeight;
    const int64_t bottom = std::min<int64_t>(top + trancheHeight, height);
    bool hasDC = true;
    // The step halves down to 1, and hasDC is cleared after the first level, so each tranche
    // writes its corner value once, in the first block of its coarsest level.
    for (int64_t step = CoarsestStep(width, height); step >= 1; step /= 2, hasDC = false) {
      // Blocks grow with the step, so each spans up to 2^blockSize grid positions a side: step 4
      // with block size 7 covers 512 samples. The counts below round up, so a width of 1000 needs
      // 2 such blocks.
      const int64_t side = step << options.blockSize;
      const int64_t countX = (width + side - 1) / side;
      const int64_t countY = (bottom - top + side - 1) / side;
      sizes.clear();
      blockWords.clear();
      for (int64_t by = 0; by < countY; ++by) {
        for (int64_t bx = 0; bx < countX; ++bx) {
          const size_t before = blockWords.size();
          BitWriter block(blockWords);
          EncodeBlock(image, block, bx * side, top + by * side, std::min<int64_t>((bx + 1) * side, width),
                      std::min(top + (by + 1) * side, bottom), step, options.encoder, options.quality,
                      hasDC && bx == 0 && by == 0);
          // Each block has its own writer and ends on a whole word, which is what lets its size be
          // given in words.
          block.Flush();
          sizes.push_back(static_cast<uint32_t>(blockWords.size() - before));
        }
      }
      // All sizes of a level come before its blocks, so a reader can find where each block starts
      // without decoding the ones before it.
      words.insert(words.end(), sizes.begin(), sizes.end());
      words.insert(words.end(), blockWords.begin(), blockWords.end());
    }
  }

  file.resize(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) {
    // Words are stored with the lowest byte first whatever the machine: 0x01020304 becomes 04 03
    // 02 01.
    for (int b = 0; b < 4; ++b) file[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
  }
  return true;
}
