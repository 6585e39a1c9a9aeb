/*
 * Creates, parses, prints and hashes 16-byte identifiers. Text and bytes run in the same order, so
 * ToString and Parse mirror each other, with dashes after bytes 4, 6, 8 and 10. Generate fills all
 * the bytes at random and then overwrites the version and variant bits.
 */
#include "base/UUID.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

#include "base/StringUtil.h"

namespace {

[[noreturn]] void Invalid() { throw std::runtime_error("invalid UUID string"); }

bool FillRandom(uint8_t* out, size_t size) {
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on from where it stopped.
  while (size > 0) {
    ssize_t n = getrandom(out, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string UUID::ToString() const {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (size_t i = 0; i < 16; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
    if (i == 3 || i == 5 || i == 7 || i == 9) text += '-';
  }
  return text;
}

UUID UUID::Parse(const char* begin, const char* end) {
  if (begin == end) Invalid();
  UUID uuid;
  const char* p = begin;
  bool dashed = false;
  for (size_t i = 0; i < 16; ++i) {
    // The character after the eighth digit settles the form: a dash there makes the other three
    // compulsory, and without it none is skipped later.
    if (i == 4) {
      dashed = p != end && *p == '-';
      if (dashed) ++p;
    } else if (dashed && (i == 6 || i == 8 || i == 10)) {
      if (p == end || *p != '-') Invalid();
      ++p;
    }
    if (end - p < 2) Invalid();
    int high = base::HexDigitValue(p[0]), low = base::HexDigitValue(p[1]);
    if (high < 0 || low < 0) Invalid();
    uuid.bytes[i] = static_cast<uint8_t>(high << 4 | low);
    p += 2;
  }
  return uuid;
}

UUID UUID::Generate() {
  UUID uuid;
  if (!FillRandom(uuid.bytes.data(), uuid.bytes.size())) {
    // getrandom cannot fail on a working kernel; keep identities distinct regardless.
    std::random_device device;
    for (auto& b : uuid.bytes) b = static_cast<uint8_t>(device());
  }
  // The masks keep the remaining random bits: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF below.
  uuid.bytes[6] = static_cast<uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
  uuid.bytes[8] = static_cast<uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return uuid;
}

bool UUID::IsNull() const {
  for (uint8_t b : bytes)
    if (b) return false;
  return true;
}

size_t std::hash<UUID>::operator()(const UUID& uuid) const noexcept {
  uint64_t a, b;
  std::memcpy(&a, uuid.bytes.data(), 8);
  std::memcpy(&b, uuid.bytes.data() + 8, 8);
  // Multiplying one half keeps the two from cancelling: a plain XOR would give 0 for every
  // identifier with equal halves.
  return std::hash<uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
}
