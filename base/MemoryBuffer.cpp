#include "base/MemoryBuffer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/CompressionStream.h"
#include "base/FileSystem.h"
#include "base/StringUtil.h"
#include "base/System.h"

namespace base {
namespace {

// Compressed data and streams are read, and inflated, in steps of this size.
constexpr size_t kChunk = 16384;

// Ranges below this size are read even where a mapping could serve them. Setting up and
// tearing down a mapping costs more than copying a small file, used whole or not: up to
// about this size read() wins (bench/memory_buffer_bench), and tiles, style and schema
// files lie below it. Above it a mapping wins, most of all for indexes of which a search
// touches a few pages.
constexpr size_t kMapThreshold = 256 * 1024;

MemoryBufferOrError Failure(int err) { return {std::error_code(err, std::generic_category()), nullptr}; }
MemoryBufferOrError Failure(std::error_code error) { return {error, nullptr}; }
MemoryBufferOrError Success(std::unique_ptr<MemoryBuffer> buffer) { return {std::error_code(), std::move(buffer)}; }

// The buffers keep their name in the same allocation, right after the object; they are
// built into raw memory and give it back through their own operator delete.
void* AllocateWithName(size_t objectSize, std::string_view name, size_t extra) {
  const size_t fixed = objectSize + 1;
  if (name.size() > SIZE_MAX / 4 || extra > SIZE_MAX - fixed - name.size()) return nullptr;
  char* memory = static_cast<char*>(::operator new(objectSize + name.size() + 1 + extra, std::nothrow));
  if (!memory) return nullptr;
  memcpy(memory + objectSize, name.data(), name.size());
  memory[objectSize + name.size()] = '\0';
  return memory;
}

// Object, name and contents in one heap block; the contents start at a multiple of 16
// bytes from the block's start and are followed by a NUL.
class MemoryBufferMem final : public WritableMemoryBuffer {
 public:
  static MemoryBufferMem* Create(size_t size, std::string_view name) {
    if (name.size() > SIZE_MAX / 4 || size > SIZE_MAX / 2) return nullptr;
    size_t contentsOffset = (sizeof(MemoryBufferMem) + name.size() + 16) & ~size_t{15};
    // Room between the name's NUL and the contents, the contents and their NUL.
    size_t extra = contentsOffset - sizeof(MemoryBufferMem) - name.size() - 1 + size + 1;
    void* memory = AllocateWithName(sizeof(MemoryBufferMem), name, extra);
    if (!memory) return nullptr;
    char* contents = static_cast<char*>(memory) + contentsOffset;
    contents[size] = '\0';
    return new (memory) MemoryBufferMem(contents, size);
  }
  static void operator delete(void* memory) { ::operator delete(memory); }

  const char* Identifier() const override { return reinterpret_cast<const char*>(this + 1); }
  int Kind() const override { return kHeap; }

 private:
  MemoryBufferMem(char* contents, size_t size) { Init(contents, contents + size); }
};

// Inflated data stays in the vector it was produced into; the vector holds a 0 after
// the contents.
class TempMemoryBuffer final : public MemoryBuffer {
 public:
  static TempMemoryBuffer* Create(std::vector<char>&& bytes, size_t size, std::string_view name) {
    void* memory = AllocateWithName(sizeof(TempMemoryBuffer), name, 0);
    if (!memory) return nullptr;
    return new (memory) TempMemoryBuffer(std::move(bytes), size);
  }
  static void operator delete(void* memory) { ::operator delete(memory); }

  const char* Identifier() const override { return reinterpret_cast<const char*>(this + 1); }
  int Kind() const override { return kHeap; }

 private:
  TempMemoryBuffer(std::vector<char>&& bytes, size_t size) : bytes_(std::move(bytes)) {
    Init(bytes_.data(), bytes_.data() + size);
  }

  std::vector<char> bytes_;
};

class MemoryBufferMMapFile final : public MemoryBuffer {
 public:
  static MemoryBufferMMapFile* Create(MappedFileRegion&& region, size_t pageOffset, size_t size,
                                      std::string_view name) {
    void* memory = AllocateWithName(sizeof(MemoryBufferMMapFile), name, 0);
    if (!memory) return nullptr;
    return new (memory) MemoryBufferMMapFile(std::move(region), pageOffset, size);
  }
  static void operator delete(void* memory) { ::operator delete(memory); }

  const char* Identifier() const override { return reinterpret_cast<const char*>(this + 1); }
  int Kind() const override { return kMapped; }

 private:
  MemoryBufferMMapFile(MappedFileRegion&& region, size_t pageOffset, size_t size) : region_(std::move(region)) {
    Init(region_.address() + pageOffset, region_.address() + pageOffset + size);
  }

  MappedFileRegion region_;
};

ssize_t ReadRetrying(int descriptor, void* buffer, size_t length) {
  ssize_t count;
  do {
    count = read(descriptor, buffer, length);
  } while (count < 0 && errno == EINTR);
  return count;
}

ssize_t PreadRetrying(int descriptor, void* buffer, size_t length, uint64_t offset) {
  ssize_t count;
  do {
    count = pread(descriptor, buffer, length, static_cast<off_t>(offset));
  } while (count < 0 && errno == EINTR);
  return count;
}

// Whether another gzip member starts at position `at` of the slice (offset, length).
bool GzipMemberFollows(int descriptor, int64_t offset, int64_t length, uint64_t at) {
  if (length >= 0 && (at > static_cast<uint64_t>(length) || static_cast<uint64_t>(length) - at < 2)) return false;
  unsigned char magic[2];
  return PreadRetrying(descriptor, magic, 2, static_cast<uint64_t>(offset) + at) == 2 && magic[0] == 0x1f &&
         magic[1] == 0x8b;
}

// Pipes, character devices and the like: read until the end, however long.
MemoryBufferOrError ReadStream(int descriptor, std::string_view name) {
  std::vector<char> bytes;
  size_t used = 0;
  for (;;) {
    if (bytes.size() - used < kChunk) bytes.resize(used + kChunk);
    ssize_t count = ReadRetrying(descriptor, bytes.data() + used, bytes.size() - used);
    if (count < 0) return Failure(errno);
    if (count == 0) break;
    used += static_cast<size_t>(count);
  }
  MemoryBufferMem* buffer = MemoryBufferMem::Create(used, name);
  if (!buffer) return Failure(ENOMEM);
  if (used) memcpy(buffer->mutableStart(), bytes.data(), used);
  return Success(std::unique_ptr<MemoryBuffer>(buffer));
}

MemoryBufferOrError ReadRange(int descriptor, std::string_view name, size_t size, uint64_t offset) {
  std::unique_ptr<MemoryBufferMem> buffer(MemoryBufferMem::Create(size, name));
  if (!buffer) return Failure(ENOMEM);
  char* contents = buffer->mutableStart();
  size_t done = 0;
  while (done < size) {
    ssize_t count = PreadRetrying(descriptor, contents + done, size - done, offset + done);
    if (count < 0) return Failure(errno);
    // A file shorter than asked for would otherwise hand out made-up zero bytes.
    if (count == 0) return Failure(EIO);
    done += static_cast<size_t>(count);
  }
  return Success(std::move(buffer));
}

}  // namespace

std::unique_ptr<WritableMemoryBuffer> MemoryBuffer::CreateUninitialized(size_t size, std::string_view name) {
  return std::unique_ptr<WritableMemoryBuffer>(MemoryBufferMem::Create(size, name));
}

std::unique_ptr<MemoryBuffer>& MemoryBufferOrError::get() {
  if (error) throw std::system_error(error);
  return buffer;
}

MemoryBufferOrError MemoryBuffer::OpenFile(std::string_view path, int64_t fileSize, bool requiresNullTerminator,
                                           bool isVolatile) {
  std::error_code error;
  int descriptor = OpenFileForReading(path, error);
  if (descriptor < 0) return Failure(error);
  MemoryBufferOrError result =
      OpenDescriptor(descriptor, path, fileSize, fileSize, 0, requiresNullTerminator, isVolatile);
  // A mapping stays valid after its descriptor is closed.
  close(descriptor);
  return result;
}

MemoryBufferOrError MemoryBuffer::OpenDescriptor(int descriptor, std::string_view name, int64_t fileSize,
                                                 int64_t mapSize, int64_t offset, bool requiresNullTerminator,
                                                 bool isVolatile) {
  if (offset < 0 || mapSize < -1 || fileSize < -1) return Failure(EINVAL);
  FileStatus status;
  bool haveStatus = false;
  if (mapSize == -1) {
    mapSize = fileSize;
    if (mapSize == -1) {
      if (std::error_code error = GetFileStatus(descriptor, status)) return Failure(error);
      haveStatus = true;
      if (status.type != FileType::Regular && status.type != FileType::BlockDevice) return ReadStream(descriptor, name);
      mapSize = fileSize = static_cast<int64_t>(status.size);
    }
  }

  const size_t pageSize = PageSize();
  const uint64_t size = static_cast<uint64_t>(mapSize);
  const uint64_t rangeEnd = static_cast<uint64_t>(offset) + size;
  bool map = !isVolatile && pageSize > 0 && size >= kMapThreshold && size >= pageSize;
  if (map) {
    // The real size decides: a mapping past the end of the file faults when touched,
    // and only a partly used last page supplies the NUL after the contents.
    if (!haveStatus && GetFileStatus(descriptor, status)) {
      map = false;
    } else if (status.type == FileType::Regular) {
      if (rangeEnd > status.size) return Failure(EIO);
      if (requiresNullTerminator) map = rangeEnd == status.size && status.size % pageSize != 0;
    } else if (requiresNullTerminator) {
      map = fileSize >= 0 && rangeEnd == static_cast<uint64_t>(fileSize) && fileSize % pageSize != 0;
    }
  }
  if (map) {
    size_t pageOffset = static_cast<size_t>(offset) % pageSize;
    std::error_code error;
    MappedFileRegion region(descriptor, MappedFileRegion::kReadOnly, pageOffset + size, offset - pageOffset, error);
    if (!error) {
      MemoryBufferMMapFile* buffer = MemoryBufferMMapFile::Create(std::move(region), pageOffset, size, name);
      if (!buffer) return Failure(ENOMEM);
      return Success(std::unique_ptr<MemoryBuffer>(buffer));
    }
  }
  return ReadRange(descriptor, name, size, static_cast<uint64_t>(offset));
}

MemoryBufferOrError MemoryBuffer::OpenCompressedFile(std::string_view path, bool encode, bool growable) {
  return OpenCompressedFileSlice(path, -1, 0, encode, growable);
}

MemoryBufferOrError MemoryBuffer::OpenCompressedFileSlice(std::string_view path, int64_t length, int64_t offset,
                                                          bool encode, bool growable) {
  if (offset < 0 || length < -1) return Failure(EINVAL);
  std::error_code error;
  int descriptor = OpenFileForReading(path, error);
  if (descriptor < 0) return Failure(error);
  struct Closer {
    int descriptor;
    ~Closer() { close(descriptor); }
  } closer{descriptor};

  CompressionStream stream;
  if (InitCompressionStream(&stream, kCompressionZlib, encode) != 0) return Failure(ENOMEM);

  std::vector<uint8_t> input(kChunk);
  size_t unread = 0;  // input bytes at the front of the vector not yet inflated
  std::vector<char> output(kChunk);
  size_t produced = 0;
  uint64_t bytesRead = 0;
  for (;;) {
    size_t room = input.size() - unread;
    if (length >= 0) room = std::min<uint64_t>(room, static_cast<uint64_t>(length) - bytesRead);
    ssize_t count = PreadRetrying(descriptor, input.data() + unread, room, static_cast<uint64_t>(offset) + bytesRead);
    if (count < 0) return Failure(errno);
    if (count == 0) return Failure(ENOMEM);  // the data ended inside the compressed stream
    bytesRead += static_cast<uint64_t>(count);
    unread += static_cast<size_t>(count);

    stream.nextIn = input.data();
    stream.availIn = unread;
    do {
      if (output.size() - produced < kChunk) output.resize(output.size() + kChunk);
      stream.nextOut = reinterpret_cast<uint8_t*>(output.data()) + produced;
      stream.availOut = output.size() - produced;
      int result = ProcessCompressionStream(&stream, 0);
      produced = static_cast<size_t>(reinterpret_cast<char*>(stream.nextOut) - output.data());
      if (result < 0) return Failure(ENOMEM);
      // Gzip files may hold several members one after the other (parallel compressors
      // write them so): the data is all of them. Other bytes after the end stay ignored.
      if (result == 1 && GzipMemberFollows(descriptor, offset, length, bytesRead - stream.availIn)) {
        if (InitCompressionStream(&stream, kCompressionZlib, encode) != 0) return Failure(ENOMEM);
        continue;
      }
      if (result == 1) {
        std::unique_ptr<MemoryBuffer> buffer;
        if (growable) {
          output.resize(produced + 1);
          output[produced] = '\0';
          buffer.reset(TempMemoryBuffer::Create(std::move(output), produced, path));
        } else if (MemoryBufferMem* copy = MemoryBufferMem::Create(produced, path)) {
          if (produced) memcpy(copy->mutableStart(), output.data(), produced);
          buffer.reset(copy);
        }
        if (!buffer) return Failure(ENOMEM);
        return Success(std::move(buffer));
      }
    } while (stream.availIn > 0);

    if (length >= 0 && bytesRead >= static_cast<uint64_t>(length)) return Failure(ENOMEM);
    memmove(input.data(), stream.nextIn, stream.availIn);
    unread = stream.availIn;
    if (input.size() - unread < kChunk) input.resize(unread + kChunk);
  }
}

MemoryBufferOrError MemoryBuffer::OpenMaybeCompressedFile(std::string_view path) {
  if (HasSuffix(path, ".gz", kIgnoreAsciiCase)) return OpenCompressedFile(path, false, true);
  return OpenFile(path, -1, true, false);
}

}  // namespace base
