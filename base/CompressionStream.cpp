/*
 * Decompresses zlib or gzip data by wrapping zlib's inflate. Initialising puts a decoder state
 * into the caller's stream, each processing call lends the stream to that state, and ending the
 * stream destroys the state together with zlib's memory. The buffer positions live in the stream
 * and the decompression history in the state, so both must stay together for the whole run.
 */
#include "base/CompressionStream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

namespace base {

// zlib's inflate with header detection: window bits 15 plus 32 accept zlib and gzip.
class ZLibStreamDecodeState : public CompressionStreamState {
 public:
  static std::unique_ptr<ZLibStreamDecodeState> Create() {
    std::unique_ptr<ZLibStreamDecodeState> state(new (std::nothrow) ZLibStreamDecodeState);
    if (!state || inflateInit2(&state->zlib_, 15 + 32) != Z_OK) return nullptr;
    // Set only once zlib has started, so that the destructor never calls inflateEnd on a stream
    // that failed to initialise.
    state->initialised_ = true;
    return state;
  }

  ~ZLibStreamDecodeState() override {
    if (initialised_) inflateEnd(&zlib_);
  }

  int Process(CompressionStream& stream, int flush) override {
    if (flush != 0) return -1;
    // zlib counts in unsigned int; larger buffers are simply handed over in parts.
    uInt availIn = static_cast<uInt>(std::min<size_t>(stream.availIn, UINT_MAX));
    uInt availOut = static_cast<uInt>(std::min<size_t>(stream.availOut, UINT_MAX));
    zlib_.next_in = const_cast<Bytef*>(stream.nextIn);
    zlib_.avail_in = availIn;
    zlib_.next_out = stream.nextOut;
    zlib_.avail_out = availOut;
    int result = inflate(&zlib_, Z_NO_FLUSH);
    // The consumed amount is subtracted because zlib may have seen only part of the buffer: with
    // 5000000000 bytes available it is offered 4294967295, and if it uses them all 705032705
    // remain.
    stream.availIn -= availIn - zlib_.avail_in;
    stream.availOut -= availOut - zlib_.avail_out;
    stream.nextIn = zlib_.next_in;
    stream.nextOut = zlib_.next_out;
    // inflate answers Z_BUF_ERROR when it can make no progress, which also becomes -1, so a caller
    // needs input and output room before each call.
    if (result == Z_OK) return 0;
    if (result == Z_STREAM_END) return 1;
    return -1;
  }

 private:
  ZLibStreamDecodeState() = default;

  z_stream zlib_{};
  bool initialised_ = false;
};

int InitCompressionStream(CompressionStream* stream, int kind, bool encode) {
  if (!stream || encode || kind != kCompressionZlib) return -1;
  stream->state = ZLibStreamDecodeState::Create();
  return stream->state ? 0 : -1;
}

int ProcessCompressionStream(CompressionStream* stream, int flush) {
  if (!stream || !stream->state) return -1;
  return stream->state->Process(*stream, flush);
}

void EndCompressionStream(CompressionStream* stream) {
  if (stream) stream->state.reset();
}

}  // namespace base
