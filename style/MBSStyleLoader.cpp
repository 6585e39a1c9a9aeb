/*
 * Reads a style file whole into memory, parses it as one mbs::MBS message and wraps that in a new
 * stylesheet; write() serialises the message back through the same kind of stream. Failures on
 * loading are logged and give null.
 */
#include "style/MBSStyleLoader.h"

#include <climits>
#include <cstdio>
#include <string>

#include "base/FileStream.h"
#include "base/Logging.h"
#include "gen/style/mbs.pb.h"
#include "style/Stylesheet.h"

namespace {

// The whole file, decoded by its extension; false when it cannot be opened or read to
// its end (a damaged compressed file included). An empty file reads as no bytes.
bool ReadStyleFile(const std::string& path, std::string* bytes) {
  base::FileStream* stream = base::OpenFileStream(path.c_str(), "rb");
  if (!stream) return false;
  bool ok = true;
  char chunk[64 * 1024];
  for (;;) {
    // Zero marks the end and a negative count an error; bytes read before an error stay in the
    // string, so callers must check the result.
    ssize_t count = stream->read(stream, chunk, sizeof chunk);
    if (count == 0) break;
    if (count < 0) {
      ok = false;
      break;
    }
    bytes->append(chunk, static_cast<size_t>(count));
  }
  stream->close(stream);
  return ok;
}

// "styles/a.mbs" gives "styles", "/a.mbs" gives "/" and "a.mbs" gives an empty string.
std::string Directory(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

stylesheet_t* MBSStyleLoader::load() {
  GOOGLE_PROTOBUF_VERIFY_VERSION;
  std::string bytes;
  if (!ReadStyleFile(path(), &bytes)) {
    LOG(WARNING) << "Style file " << path() << " cannot be read";
    return nullptr;
  }
  auto* message = new mbs::MBS();
  // ParseFromArray takes its length as an int, so a larger size is refused before the cast.
  if (bytes.size() > INT_MAX || !message->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    LOG(WARNING) << "Style file " << path() << " is damaged";
    delete message;
    return nullptr;
  }
  auto* sheet = new stylesheet_t{};
  sheet->directory = Directory(path());
  sheet->message = message;
  return sheet;
}

void MBSStyleLoader::write(const stylesheet_t* stylesheet) {
  if (!stylesheet || !stylesheet->message) return;
  base::FileStream* stream = base::OpenFileStream(path().c_str(), "wb");
  if (!stream) return;
  std::string bytes;
  bool ok = stylesheet->message->SerializeToString(&bytes);
  // An empty message serialises to no bytes and leaves an empty file, which load() reads as an
  // empty style.
  if (ok && !bytes.empty())
    ok = stream->write(stream, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // The stream is closed even after a failed write, and a failing close counts as a failure too.
  if (stream->close(stream) != 0) ok = false;
  if (!ok) std::printf("Error: Failed to write MBS!\n");
}
