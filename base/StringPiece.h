// A non-owning view of characters {data, length}: BasicStringPiece<std::string> views
// bytes and UTF-8 text, BasicStringPiece<std::u16string> UTF-16 text. The viewed text must
// outlive the view; it need not be NUL-terminated.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace base {

template <typename String>
class BasicStringPiece {
 public:
  using value_type = typename String::value_type;
  using size_type = size_t;
  static constexpr size_type npos = static_cast<size_type>(-1);

  constexpr BasicStringPiece() = default;
  constexpr BasicStringPiece(const value_type* data, size_type length) : data_(data), length_(length) {}
  BasicStringPiece(const value_type* text)  // NOLINT: implicit like std::string_view
      : data_(text), length_(text ? std::char_traits<value_type>::length(text) : 0) {}
  BasicStringPiece(const String& text) : data_(text.data()), length_(text.size()) {}  // NOLINT
  constexpr BasicStringPiece(std::basic_string_view<value_type> text)                 // NOLINT
      : data_(text.data()), length_(text.size()) {}
  BasicStringPiece(const value_type* begin, const value_type* end)
      : data_(begin), length_(static_cast<size_type>(end - begin)) {}

  constexpr const value_type* data() const { return data_; }
  constexpr size_type length() const { return length_; }
  constexpr size_type size() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }
  constexpr const value_type* begin() const { return data_; }
  constexpr const value_type* end() const { return data_ + length_; }
  constexpr value_type operator[](size_type i) const { return data_[i]; }

  String as_string() const { return data_ ? String(data_, length_) : String(); }
  std::basic_string_view<value_type> view() const { return {data_, length_}; }
  void AppendToString(String* out) const {
    if (length_) out->append(data_, length_);
  }

  // The view from min(pos, length), at most n characters.
  BasicStringPiece substr(size_type pos, size_type n = npos) const {
    if (pos > length_) pos = length_;
    if (n > length_ - pos) n = length_ - pos;
    return {data_ + pos, n};
  }

  // The first position ≥ pos of c; npos when pos ≥ length or absent.
  size_type find(value_type c, size_type pos = 0) const {
    for (size_type i = pos; i < length_; ++i)
      if (data_[i] == c) return i;
    return npos;
  }

  // The first position ≥ pos where `text` occurs; npos when absent.
  size_type find(BasicStringPiece text, size_type pos = 0) const {
    if (pos > length_ || text.length_ > length_ - pos) return npos;
    for (size_type i = pos; i + text.length_ <= length_; ++i) {
      if (std::char_traits<value_type>::compare(data_ + i, text.data_, text.length_) == 0) return i;
    }
    return npos;
  }

  // The first position ≥ pos of any character of `set`; npos when either is empty.
  size_type find_first_of(BasicStringPiece set, size_type pos = 0) const {
    if (empty() || set.empty()) return npos;
    if (set.length_ == 1) return find(set.data_[0], pos);
    CharSet members(set);
    for (size_type i = pos; i < length_; ++i)
      if (members.Contains(data_[i])) return i;
    return npos;
  }

  // The first position ≥ pos of a character not in `set`; npos for an empty view; 0 for an
  // empty set, whatever pos.
  size_type find_first_not_of(BasicStringPiece set, size_type pos = 0) const {
    if (empty()) return npos;
    if (set.empty()) return 0;
    CharSet members(set);
    for (size_type i = pos; i < length_; ++i)
      if (!members.Contains(data_[i])) return i;
    return npos;
  }

  // The last position ≤ min(pos, length − 1) of a character not in `set`; npos for an
  // empty view; min(pos, length − 1) for an empty set.
  size_type find_last_not_of(BasicStringPiece set, size_type pos = npos) const {
    if (empty()) return npos;
    size_type i = pos < length_ - 1 ? pos : length_ - 1;
    if (set.empty()) return i;
    CharSet members(set);
    for (;; --i) {
      if (!members.Contains(data_[i])) return i;
      if (i == 0) return npos;
    }
  }

  friend bool operator==(BasicStringPiece a, BasicStringPiece b) {
    return a.length_ == b.length_ &&
           (a.length_ == 0 || std::char_traits<value_type>::compare(a.data_, b.data_, a.length_) == 0);
  }

 private:
  // Membership in a set of characters: a 256-entry table for bytes, a scan for wider units.
  class CharSet {
   public:
    explicit CharSet(BasicStringPiece set) : set_(set) {
      if constexpr (sizeof(value_type) == 1) {
        for (value_type c : set) table_[static_cast<unsigned char>(c)] = true;
      }
    }
    bool Contains(value_type c) const {
      if constexpr (sizeof(value_type) == 1) {
        return table_[static_cast<unsigned char>(c)];
      } else {
        for (value_type m : set_)
          if (m == c) return true;
        return false;
      }
    }

   private:
    BasicStringPiece set_;
    bool table_[sizeof(value_type) == 1 ? 256 : 1] = {};
  };

  const value_type* data_ = nullptr;
  size_type length_ = 0;
};

using StringPiece = BasicStringPiece<std::string>;
using StringPiece16 = BasicStringPiece<std::u16string>;

}  // namespace base
