// One run of decompression over caller-owned buffers, in the shape of zlib's stream:
// the caller points nextIn/availIn at input and nextOut/availOut at free room and calls
// ProcessCompressionStream until it reports the end of the compressed stream.
//
// Only decoding of zlib and gzip data (kind kCompressionZlib, the header decides which)
// is supported. A stream belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace base {

struct CompressionStream;

class CompressionStreamState {
 public:
  virtual ~CompressionStreamState() = default;
  // 0 more to do, 1 the end of the compressed stream, -1 an error.
  virtual int Process(CompressionStream& stream, int flush) = 0;
};

struct CompressionStream {
  uint8_t* nextOut = nullptr;
  size_t availOut = 0;
  const uint8_t* nextIn = nullptr;
  size_t availIn = 0;
  std::unique_ptr<CompressionStreamState> state;
};

constexpr int kCompressionZlib = 1;

// 0, or -1 when encoding is asked for, the kind is not kCompressionZlib or the decoder
// cannot start.
int InitCompressionStream(CompressionStream* stream, int kind, bool encode);
// The state's result; -1 without a state. Only flush 0 is accepted.
int ProcessCompressionStream(CompressionStream* stream, int flush);
void EndCompressionStream(CompressionStream* stream);

}  // namespace base
