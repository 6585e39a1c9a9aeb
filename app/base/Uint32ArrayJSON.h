// Arrays of unsigned 32-bit numbers as JSON text: "[1,2,3]", no spaces.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Writes "[", the values in decimal separated by ",", and "]".
void WriteUint32ArrayJSON(std::ostream& stream, const uint32_t* values, size_t count);
std::string Uint32ArrayToJSON(const uint32_t* values, size_t count);

// True only when the text is one JSON array whose every element is a whole number from 0
// to 4294967295 written without fraction or exponent; then *out holds the elements. On
// any failure *out is left as it was.
bool ParseUint32ArrayJSON(std::string_view text, std::vector<uint32_t>* out);
