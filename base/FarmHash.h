// FarmHash, the published non-cryptographic hash family, for the engine's hash tables
// (tile tables, tag sets, search result sets).
//
// The results are bit-exact with the reference implementation's portable build (no
// SSE4.1, SSE4.2 or AES-NI, no debug tweak), whatever this machine supports, so hashes
// may be compared across devices and runs. Multi-byte words are read little-endian.
// All functions are pure and reentrant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace base {

// The reference's Hash32: the "mk" variant.
uint32_t FarmHash32(const void* bytes, size_t length);
// The reference's Hash32WithSeed: the "mk" variant.
uint32_t FarmHash32WithSeed(const void* bytes, size_t length, uint32_t seed);
// The reference's Hash64: the "xo" variant (the "na" paths up to 32 bytes and from 97 to
// 256 bytes, the "uo" variant above 256 bytes).
uint64_t FarmHash64(const void* bytes, size_t length);
// The reference's Hash64WithSeed: HashLen16(FarmHashNaHash64(bytes) − k2, seed).
uint64_t FarmHash64WithSeed(const void* bytes, size_t length, uint64_t seed);

// The variants themselves.
uint64_t FarmHashNaHash64(const void* bytes, size_t length);
uint64_t FarmHashUoHash64WithSeeds(const void* bytes, size_t length, uint64_t seed0, uint64_t seed1);
uint64_t FarmHashXoHash64(const void* bytes, size_t length);
uint32_t FarmHashMkHash32(const void* bytes, size_t length);
uint32_t FarmHashMkHash32WithSeed(const void* bytes, size_t length, uint32_t seed);

}  // namespace base
