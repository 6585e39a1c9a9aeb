#include "data/GFWX.h"

#include "data/GFWXCoding.h"
#include "data/GFWXWavelet.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

using namespace gfwx;

namespace {

constexpr int kMaxDownsampling = 30;
// Word offsets beyond any real file; keeps sums of 32-bit block sizes from wrapping.
constexpr uint64_t kFarWord = uint64_t{1} << 60;

inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
  return w;
}

// The file as a stream of 32-bit little-endian words whose bits are read from the most
// significant down. Reading past the end marks the reader as overflowed and yields all
// ones from then on, which is what the coefficient decoder expects of a stream that
// ran dry: the caller checks overflowed() and refuses the block.
class BitReader {
 public:
  BitReader(const uint8_t* data, uint64_t beginWord, uint64_t endWord) : data_(data), word_(beginWord), end_(endWord) {}

  // The next `count` bits (1 .. 32) as a number.
  uint32_t Bits(int count) {
    if (word_ >= end_) return Overflow();
    uint32_t value = Word() << bit_;
    int next = bit_ + count;
    if (next >= 32) {
      ++word_;
      next -= 32;
      if (next > 0) {
        if (word_ >= end_) return Overflow();
        value |= Word() >> (32 - bit_);
      }
    }
    bit_ = next;
    return value >> (32 - count);
  }

  // Counts zero bits up to the next one bit, which is consumed, or up to `limit` zeros,
  // in which case the bit after them is not.
  uint32_t Zeros(uint32_t limit) {
    if (word_ >= end_) return Overflow();
    uint32_t count = 0;
    for (;;) {
      uint32_t rest = Word() << bit_;
      uint32_t available = static_cast<uint32_t>(32 - bit_);
      uint32_t zeros = std::min<uint32_t>(static_cast<uint32_t>(std::countl_zero(rest)), available);
      if (count + zeros >= limit) {
        Consume(limit - count);
        return limit;
      }
      if (zeros < available) {
        Consume(zeros + 1);
        return count + zeros;
      }
      count += available;
      ++word_;
      bit_ = 0;
      if (word_ >= end_) return Overflow();
    }
  }

  // Moves to the start of the next word unless at one already.
  void AlignToWord() {
    if (bit_ <= 0) return;
    ++word_;
    bit_ = 0;
  }

  bool overflowed() const { return bit_ < 0; }
  uint64_t word() const { return word_; }

 private:
  uint32_t Word() const { return LoadWord(data_ + word_ * 4); }
  void Consume(uint32_t bits) {
    bit_ += static_cast<int>(bits);
    if (bit_ == 32) {
      ++word_;
      bit_ = 0;
    }
  }
  uint32_t Overflow() {
    bit_ = -1;
    return 0xffffffffu;
  }

  const uint8_t* data_;
  uint64_t word_;
  uint64_t end_;
  int bit_ = 0;  // bits of the current word already read; -1 once overflowed
};

// Golomb-Rice code with the power-of-two parameter `pot` whose unary part is cut at 12
// zeros; those escape to the same code with a parameter four larger (at most 24 bits of
// binary part) for the rest of the value.
uint32_t UnsignedDecode(BitReader& in, int pot) {
  uint32_t escaped = 0;
  for (;;) {
    uint32_t unary = in.Zeros(12);
    int binaryBits = std::min(pot, 24);
    if (unary == 12 && pot < 108) {
      escaped += 12u << binaryBits;
      pot += 4;
      continue;
    }
    return escaped + (binaryBits ? (unary << binaryBits) + in.Bits(binaryBits) : unary);
  }
}

// Signed values folded onto the unsigned ones: 0, 1, -1, 2, -2 ...
int32_t InterleavedDecode(BitReader& in, int pot) {
  uint32_t v = UnsignedDecode(in, pot);
  return (v & 1) ? static_cast<int32_t>(v / 2 + 1) : -static_cast<int32_t>(v / 2);
}

// Magnitude, then a sign bit (1 positive) unless the magnitude is 0.
int32_t SignedDecode(BitReader& in, int pot) {
  uint32_t v = UnsignedDecode(in, pot);
  if (v == 0) return 0;
  return in.Bits(1) ? static_cast<int32_t>(v) : static_cast<int32_t>(0u - v);
}

int32_t DecodeCoefficient(BitReader& in, const CoefficientCode& code) {
  return code.magnitudeAndSign ? SignedDecode(in, code.pot) : InterleavedDecode(in, code.pot);
}

// Decodes the coefficients of one block at level `step`: the positions (x, y) of the
// block, relative to its corner, with (x | y) & step set, row by row; the block at the
// image's (or tranche's) corner first carries the DC value. Zero runs are coded as
// counts whose Golomb-Rice parameter the coder adapts; a value right after a run cannot
// be 0, so negative ones are stored one closer to 0.
void DecodeBlock(const Plane& image, BitReader& in, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t step,
                 int encoder, int quality, bool hasDC, bool isChroma) {
  const int64_t width = x1 - x0;
  const int64_t height = y1 - y0;
  if (hasDC && width > 0 && height > 0) image.row(y0)[x0] = SignedDecode(in, 4);
  Context context;
  int32_t run = -1;  // zeros still to place; -1 when the next count is to be read
  int runCoder = 0;  // Golomb-Rice parameter of run counts; 0 codes no runs
  if (encoder == kTurbo) runCoder = TurboRunCoder(step, quality);
  for (int64_t y = 0; y < height; y += step) {
    int32_t* row = image.row(y0 + y) + x0;
    const int64_t xStep = (y & step) ? step : step * 2;
    for (int64_t x = xStep - step; x < width; x += xStep) {
      int32_t s = 0;
      if (runCoder && run == -1) run = static_cast<int32_t>(UnsignedDecode(in, runCoder));
      if (run > 0) {
        --run;
      } else {
        if (encoder == kTurbo) {
          s = InterleavedDecode(in, 1);
        } else if (encoder == kHighBitrate) {
          s = InterleavedDecode(in, HighBitratePot(context));
          UpdateHighBitrate(context, s);
        } else {
          if (encoder == kContextual) context = NeighbourContext(image, x0, y0, x1, y1, x, y, step);
          s = DecodeCoefficient(in, SelectCode(context, isChroma));
          UpdateAfterCoefficient(encoder, quality, s, context, runCoder);
        }
        if (run == 0 && s <= 0) s = Sub(s, 1);
        run = -1;
      }
      row[x] = s;
    }
    if (in.overflowed()) return;
  }
}

// One step of the channel transform program, which for a single channel reads
// channel -= (channel * factor) / denominator; the factor is the sum of the step's terms.
struct TransformStep {
  int32_t factor = 0;
  int32_t denominator = 1;
  bool hasTerms = false;
};

// Header fields are read straight from their words; the stream proper starts at word 7.
void ParseHeader(const uint8_t* data, GFWXHeader& h) {
  h.version = LoadWord(data + 4);
  h.width = LoadWord(data + 8);
  h.height = LoadWord(data + 12);
  const uint32_t counts = LoadWord(data + 16);
  h.layers = static_cast<int32_t>(counts >> 16) + 1;
  h.channels = static_cast<int32_t>(counts & 0xffff) + 1;
  const uint32_t format = LoadWord(data + 20);
  h.bitDepth = static_cast<int32_t>(format >> 24) + 1;
  h.isSigned = static_cast<int32_t>((format >> 23) & 1);
  h.quality = static_cast<int32_t>((format >> 13) & 0x3ff) + 1;
  h.chromaScale = static_cast<int32_t>((format >> 5) & 0xff) + 1;
  h.blockSize = static_cast<int32_t>(format & 0x1f) + 2;
  const uint32_t coding = LoadWord(data + 24);
  h.filter = static_cast<int32_t>(coding >> 24);
  h.quantization = static_cast<int32_t>((coding >> 16) & 0xff);
  h.encoder = static_cast<int32_t>((coding >> 8) & 0xff);
  h.intent = static_cast<int32_t>(coding & 0xff);
}

// The decoded image's bytes, or 0 when it is empty or its size would not fit in memory's
// address range (the sum of logarithms keeps the test itself from overflowing).
size_t ImageBytes(const GFWXHeader& h) {
  const size_t pixels = static_cast<size_t>(h.width) * h.height;
  const size_t perPixel = static_cast<size_t>(h.channels) * static_cast<size_t>(h.layers) *
                          static_cast<size_t>((h.bitDepth + (h.isSigned ? 8 : 7)) / 8);
  if (pixels == 0) return 0;
  const double limit = std::log(static_cast<double>(std::numeric_limits<size_t>::max() - 1));
  if (std::log(static_cast<double>(pixels)) + std::log(static_cast<double>(perPixel)) > limit) return 0;
  return pixels * perPixel;
}

bool IsBayer(int intent) { return intent >= 2 && intent <= 6; }

}  // namespace

ptrdiff_t GFWXDecode(int16_t* output, GFWXHeader& header, const uint8_t* data, size_t size, int downsampling,
                     bool test) {
  header = GFWXHeader();
  if (size < kGFWXHeaderSize) return static_cast<ptrdiff_t>(kGFWXHeaderSize);
  if (LoadWord(data) != kMagic) return kGFWXErrorMalformed;
  ParseHeader(data, header);
  constexpr uint32_t kMaxSide = uint32_t{1} << 30;
  if (header.width > kMaxSide || header.height > kMaxSide || ImageBytes(header) == 0) return kGFWXErrorMalformed;
  if (!output) return kGFWXOk;

  if (header.version > 1 || header.filter > kMaxFilter) return kGFWXErrorUnsupported;
  if (header.isSigned != 1 || header.bitDepth - header.isSigned > 15) return kGFWXErrorTypeMismatch;
  if (header.layers != 1 || header.channels != 1 || IsBayer(header.intent)) return kGFWXErrorUnsupported;
  if (downsampling < 0 || downsampling > kMaxDownsampling) return kGFWXErrorUnsupported;

  const uint64_t endWord = size / 4;
  BitReader stream(data, 7, endWord);
  // Metadata is the application's business; skip it, or ask for the bytes up to its end.
  const uint32_t metadataWords = stream.Bits(32);
  const uint64_t afterMetadata = stream.word() + metadataWords;
  if (afterMetadata >= endWord) return static_cast<ptrdiff_t>(afterMetadata * 4);
  stream = BitReader(data, afterMetadata, endWord);

  const int64_t width = header.width, height = header.height;
  const int64_t widthDown = GFWXDownsampledSize(header.width, downsampling);
  const int64_t heightDown = GFWXDownsampledSize(header.height, downsampling);
  std::vector<int32_t> samples;
  if (!test) {
    try {
      samples.assign(static_cast<size_t>(widthDown * heightDown), 0);
    } catch (const std::bad_alloc&) {
      return kGFWXErrorNoMemory;
    } catch (const std::length_error&) {
      return kGFWXErrorNoMemory;
    }
  }
  const Plane image{samples.data(), widthDown, heightDown};

  // The channel transform program: for each transformed channel, terms (channel,
  // factor) until a negative channel, a denominator and a chroma flag; a negative
  // channel ends the program. With one channel every channel named must be 0.
  uint64_t nextPointOfInterest = uint64_t{size} + 1024;
  std::vector<TransformStep> transform;
  int32_t chroma = 0;
  for (;;) {
    const int32_t channel = SignedDecode(stream, 2);
    if (channel >= 1) return kGFWXErrorMalformed;
    if (channel < 0) break;
    TransformStep step;
    for (;;) {
      if (stream.overflowed()) return static_cast<ptrdiff_t>(nextPointOfInterest);
      const int32_t other = SignedDecode(stream, 2);
      if (other >= 1) return kGFWXErrorMalformed;
      if (other < 0) break;
      step.factor = Add(step.factor, SignedDecode(stream, 2));
      step.hasTerms = true;
    }
    step.denominator = SignedDecode(stream, 2);
    chroma = SignedDecode(stream, 2);
    transform.push_back(step);
  }
  stream.AlignToWord();

  const int chromaQuality = std::max(1, (header.quality + header.chromaScale / 2) / header.chromaScale);
  const int quality = chroma ? chromaQuality : header.quality;
  const int boost = header.quality == kQualityMax ? 1 : 8;
  const int64_t stepMax = CoarsestStep(header.width, header.height);
  const int64_t trancheHeight = TrancheHeight(header.filter, header.height);

  bool truncated = false;
  uint64_t position = stream.word();
  std::vector<uint64_t> blockEnds;
  for (int64_t tranche = 0; tranche * trancheHeight < height; ++tranche) {
    bool hasDC = true;
    for (int64_t step = stepMax; step >= 1; step /= 2, hasDC = false) {
      // Each level: the sizes in words of its blocks, then the blocks.
      const int64_t blockSide = step << header.blockSize;
      const int64_t rows = std::min(trancheHeight, height - tranche * trancheHeight);
      const int64_t countX = (width + blockSide - 1) / blockSide;
      const int64_t countY = (rows + blockSide - 1) / blockSide;
      const uint64_t blockCount = static_cast<uint64_t>(countX * countY);
      truncated = true;
      if (position + 1 + blockCount > endWord) break;
      blockEnds.resize(blockCount);
      uint64_t end = position + blockCount;
      for (uint64_t b = 0; b < blockCount; ++b) {
        end = std::min(end + LoadWord(data + (position + b) * 4), kFarWord);
        blockEnds[b] = end;
      }
      const uint64_t levelStart = position + blockCount;
      position = end;
      if (position <= endWord) truncated = false;

      const int64_t stepDown = step >> downsampling;
      if (stepDown >= 1) {
        nextPointOfInterest = (position + (stepDown > 1 ? blockCount * 4 : 0)) * 4;
        const int64_t sideDown = stepDown << header.blockSize;
        const int64_t trancheDown = trancheHeight >> downsampling;
        if (trancheDown < 1) return kGFWXErrorUnsupported;
        if (!test) {
          for (uint64_t b = 0; b < blockCount; ++b) {
            if (blockEnds[b] > endWord) continue;
            const int64_t bx = static_cast<int64_t>(b) % countX, by = static_cast<int64_t>(b) / countX;
            const int64_t top = tranche * trancheDown;
            const int64_t x0 = bx * sideDown, y0 = top + by * sideDown;
            const int64_t x1 = std::min((bx + 1) * sideDown, widthDown);
            const int64_t y1 = std::min({top + (by + 1) * sideDown, top + trancheDown, heightDown});
            BitReader block(data, b ? blockEnds[b - 1] : levelStart, blockEnds[b]);
            DecodeBlock(image, block, x0, y0, x1, y1, stepDown, header.encoder, quality, hasDC && !bx && !by,
                        chroma != 0);
            if (block.overflowed()) return kGFWXErrorMalformed;
          }
        }
      }
      if (stepDown == 1 && (tranche + 1) * trancheHeight >= height) break;
    }
  }
  const ptrdiff_t result = truncated ? static_cast<ptrdiff_t>(nextPointOfInterest) : kGFWXOk;
  if (test) return result;

  const int64_t maxQ = int64_t{kQualityMax} * boost;
  Dequantize(image, int64_t{quality} << downsampling, maxQ);
  Unlift(image, header.filter,
         header.filter >= kLinearLimitedVertical ? header.filter - downsampling : kAllVerticalLevels);

  if (!transform.empty()) {
    // A negative chroma flag would make the terms read the caller's output buffer.
    if (chroma < 0 &&
        std::any_of(transform.begin(), transform.end(), [](const TransformStep& s) { return s.hasTerms; }))
      return kGFWXErrorMalformed;
    for (auto it = transform.rbegin(); it != transform.rend(); ++it) {
      const int32_t d = it->denominator;
      for (int32_t& v : samples) {
        int32_t t = Mul(v, it->factor);
        if (d == 2 || d == 4 || d == 8) {
          t >>= std::countr_zero(static_cast<uint32_t>(d));
        } else if (d > 1) {
          t /= d;
        }
        v = Sub(v, t);
      }
    }
  }

  const size_t count = samples.size();
  auto clamp = [](int32_t v) {
    return static_cast<int16_t>(
        std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
  };
  if (boost == 1) {
    for (size_t i = 0; i < count; ++i) output[i] = clamp(samples[i]);
  } else {
    for (size_t i = 0; i < count; ++i) output[i] = clamp(samples[i] / 8);
  }
  return result;
}
