// The xz flavour of FileStream: liblzma over a stdio file, in 64 KiB blocks.
#include <lzma.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "base/FileStream.h"

namespace base {
namespace {

constexpr size_t kXzBlock = 65536;

// State behind one FileStream, which either reads or writes, never both. The buffer holds
// compressed bytes in both directions: input from the file for a reader, encoder output for a
// writer. XzClose frees it.
struct XzState {
  uint8_t buffer[kXzBlock];
  lzma_stream lzma = LZMA_STREAM_INIT;
  FILE* file = nullptr;
  bool writing = false;
  bool ended = false;
  bool atEndOfFile = false;
};

XzState* State(FileStream* stream) { return static_cast<XzState*>(stream->handle); }

// Writes the produced part of the buffer; false on a short write.
bool WriteProduced(XzState* state) {
  // Relies on the caller having pointed next_out at the start of the buffer with a full avail_out
  // before lzma_code: 65000 left means 536 bytes to write.
  size_t produced = kXzBlock - state->lzma.avail_out;
  return produced == 0 || fwrite(state->buffer, 1, produced, state->file) == produced;
}

ssize_t XzRead(FileStream* stream, void* buffer, size_t length) {
  XzState* state = State(stream);
  if (state->writing) return -1;
  if (state->ended || length == 0) return 0;
  lzma_stream& lzma = state->lzma;
  lzma.next_out = static_cast<uint8_t*>(buffer);
  lzma.avail_out = length;
  while (lzma.avail_out > 0) {
    // Refills only once the decoder has used up the block; unread input stays in the buffer for
    // the next call.
    if (lzma.avail_in == 0 && !state->atEndOfFile) {
      size_t count = fread(state->buffer, 1, kXzBlock, state->file);
      // A short read does not count as the end, only an empty one, so LZMA_FINISH is first passed
      // when no input is left.
      state->atEndOfFile = count == 0;
      lzma.next_in = state->buffer;
      lzma.avail_in = count;
    }
    // The decoder reads stream after stream (xz files may hold several); only the end
    // of the file tells it that the last one is complete. A cut file fails here.
    lzma_ret result = lzma_code(&lzma, state->atEndOfFile ? LZMA_FINISH : LZMA_RUN);
    if (result == LZMA_STREAM_END) {
      state->ended = true;
      break;
    }
    // An error discards the count, even if part of the caller's buffer has been filled.
    if (result != LZMA_OK) return -1;
  }
  return static_cast<ssize_t>(length - lzma.avail_out);
}

ssize_t XzWrite(FileStream* stream, const void* buffer, size_t length) {
  XzState* state = State(stream);
  if (!state->writing) return -1;
  if (length == 0) return 0;
  lzma_stream& lzma = state->lzma;
  lzma.next_in = static_cast<const uint8_t*>(buffer);
  lzma.avail_in = length;
  // Using up the input is not enough to stop: a completely filled block may mean that the encoder
  // has more output waiting. What it keeps back for better compression comes out in later calls or
  // in XzClose.
  do {
    lzma.next_out = state->buffer;
    lzma.avail_out = kXzBlock;
    if (lzma_code(&lzma, LZMA_RUN) != LZMA_OK) return -1;
    if (!WriteProduced(state)) return -1;
  } while (lzma.avail_in > 0 || lzma.avail_out == 0);
  return static_cast<ssize_t>(length);
}

// Pushes out what stdio holds; input still inside the encoder stays there.
int XzFlush(FileStream* stream) { return fflush(State(stream)->file); }

int XzClose(FileStream* stream) {
  XzState* state = State(stream);
  bool finished = true;
  if (state->writing) {
    lzma_stream& lzma = state->lzma;
    lzma.next_in = nullptr;
    lzma.avail_in = 0;
    // LZMA_FINISH has to be repeated with a fresh block until LZMA_STREAM_END, since the remaining
    // output may exceed 64 KiB.
    for (;;) {
      lzma.next_out = state->buffer;
      lzma.avail_out = kXzBlock;
      lzma_ret result = lzma_code(&lzma, LZMA_FINISH);
      if ((result != LZMA_OK && result != LZMA_STREAM_END) || !WriteProduced(state)) {
        finished = false;
        break;
      }
      if (result == LZMA_STREAM_END) break;
    }
  }
  // Everything is released even after a failure, and the stream pointer is dead afterwards.
  // lzma_end must come before the delete, as the lzma_stream lives inside the state.
  lzma_end(&state->lzma);
  int result = fclose(state->file);
  delete state;
  delete stream;
  // A writer that could not finish its stream leaves a file no reader accepts.
  return finished ? result : EOF;
}

}  // namespace

FileStream* OpenXzStream(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  bool writing;
  switch (mode[0]) {
    case 'r':
      writing = false;
      break;
    case 'w':
    // Appending starts a new xz stream behind the existing ones, which the reader accepts because
    // it decodes concatenated streams.
    case 'a':
      writing = true;
      break;
    default:
      return nullptr;
  }
  uint32_t preset = 6;
  bool extreme = false;
  // Options follow the first letter and end at a comma: "w9E" selects preset 9 with the extreme
  // flag. The last digit wins, other letters are passed over, and "+" is refused because a stream
  // goes one way only.
  for (const char* c = mode + 1; *c && *c != ','; ++c) {
    if (*c >= '0' && *c <= '9')
      preset = static_cast<uint32_t>(*c - '0');
    else if (*c == 'E')
      extreme = true;
    else if (*c == '+')
      return nullptr;
  }

  XzState* state = new (std::nothrow) XzState;
  if (!state) return nullptr;
  state->writing = writing;
  state->file = fopen(path, mode);
  if (!state->file) {
    delete state;
    return nullptr;
  }
  lzma_ret result;
  if (writing) {
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, preset | (extreme ? LZMA_PRESET_EXTREME : 0))) {
      result = LZMA_OPTIONS_ERROR;
    } else {
      lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
      result = lzma_stream_encoder(&state->lzma, filters, LZMA_CHECK_CRC32);
    }
  } else {
    // UINT64_MAX lifts the decoder's memory limit. With LZMA_CONCATENATED, the end is reported
    // only after LZMA_FINISH, which XzRead passes at the end of the file.
    result = lzma_auto_decoder(&state->lzma, UINT64_MAX, LZMA_CONCATENATED);
  }
  FileStream* stream =
      result == LZMA_OK ? new (std::nothrow) FileStream{XzClose, XzFlush, nullptr, XzRead, XzWrite, state} : nullptr;
  // Reached when either the codec or the allocation failed; lzma_end accepts a stream that is
  // merely initialised, so one path serves both. On success the FileStream owns the state.
  if (!stream) {
    lzma_end(&state->lzma);
    fclose(state->file);
    delete state;
  }
  return stream;
}

}  // namespace base
