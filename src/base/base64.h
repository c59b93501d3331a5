#pragma once

// Base64 with the standard alphabet and padding. Decoding is strict: padding must be exactly what the
// length needs and the bits a last symbol would drop must be zero, so each byte string has one text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace ferroway::base64 {

std::string encode(std::string_view bytes);
std::string encode(const std::vector<std::uint8_t>& bytes);

// Fails with one of these texts, checked in this order:
//  - "Invalid symbol B, offset I.": the byte at offset I (B in decimal) is not a symbol of the alphabet,
//    or is "=" where padding cannot stand (in the first two places of a group of four, or before a
//    symbol that follows padding: then the first "=" is named);
//  - "Invalid input length: N": the N symbols before any padding leave a single symbol in the last group;
//  - "Invalid padding": the padding is missing, short or too long for the symbols before it;
//  - "Invalid last symbol B, offset I.": the last symbol carries bits that decoding would drop.
Result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace ferroway::base64
