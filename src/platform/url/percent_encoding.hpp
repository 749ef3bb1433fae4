#pragma once

#include <string>
#include <string_view>

namespace platform::url {

/// The standard's percent-encode sets, each a superset of the one before it in this list, except
/// that the fragment set and the special-query set branch off separately. Every set holds the C0
/// controls and all bytes above 0x7E, so UTF-8 can be encoded byte by byte.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(unsigned char byte, EncodeSet set);

/// Appends `text` to `out`, writing each byte of `set` as "%XX" with upper-case hex digits.
void percent_encode_into(std::string& out, std::string_view text, EncodeSet set);

std::string percent_encode(std::string_view text, EncodeSet set);

/// Turns each "%XX" with two hex digits into its byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

} // namespace platform::url
