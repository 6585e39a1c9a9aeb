// The display name and one-line information text of a user object, the same in every
// list, screen and export: fallback names of unnamed objects, route names built from
// their end points, route fetch states and one-line statistics.
//
// A statistics line begins with U+200B ZERO WIDTH SPACE and separates its pieces with two
// blanks; lists recognise it by that prefix and draw it in their unit style.
//
// Thread safety: main thread.
#pragma once

#include <string_view>

#include "app/objects/TextBuffer.h"

class UserObject;

inline constexpr std::string_view kStatisticsLinePrefix = "\xE2\x80\x8B";

enum : unsigned {
  // Name an unnamed listing after its type text and an unnamed pin after its address.
  kDescribeNameFromContent = 1,
};

// Clears both buffers (either may be null) and writes the object's name and information.
// Nothing for null, a destination or an unknown kind.
void DescribeUserObject(const UserObject* object, TextBuffer* name, TextBuffer* info, unsigned flags);
// Appends the first lines of the two objects' names joined by " → ".
void JoinEndpointNames(const UserObject* first, const UserObject* second, TextBuffer* out);
