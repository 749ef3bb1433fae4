/*
 * Percent-encodes and decodes text one byte at a time. The three helper predicates nest, query
 * inside path inside userinfo, and in_encode_set picks the one that fits after settling every byte
 * outside printable ASCII itself. Decoding takes no set: it undoes each valid escape, whichever
 * set produced it.
 */
#include "platform/url/percent_encoding.hpp"

#include "platform/base/hex.hpp"

#include <optional>

namespace platform::url {
namespace {

bool in_query_set(unsigned char byte) {
    return byte == ' ' || byte == '"' || byte == '#' || byte == '<' || byte == '>';
}

bool in_path_set(unsigned char byte) {
    return in_query_set(byte) || byte == '?' || byte == '^' || byte == '`' || byte == '{' ||
           byte == '}';
}

bool in_userinfo_set(unsigned char byte) {
    return in_path_set(byte) || byte == '/' || byte == ':' || byte == ';' || byte == '=' ||
           byte == '@' || (byte >= '[' && byte <= '^') || byte == '|';
}

} // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
    if (byte < 0x20 || byte > 0x7E) {
        return true;
    }
    switch (set) {
    case EncodeSet::C0Control:
        return false;
    case EncodeSet::Fragment:
        return byte == ' ' || byte == '"' || byte == '<' || byte == '>' || byte == '`';
    case EncodeSet::Query:
        return in_query_set(byte);
    case EncodeSet::SpecialQuery:
        return in_query_set(byte) || byte == '\'';
    case EncodeSet::Path:
        return in_path_set(byte);
    case EncodeSet::Userinfo:
        return in_userinfo_set(byte);
    }
    // Reached only by a value that is none of the named sets; every byte is then encoded.
    return true;
}

// No set holds '%', so text that already contains "%20" passes through unchanged.
void percent_encode_into(std::string& out, std::string_view text, EncodeSet set) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xE9 is negative and would give a bad index into
        // digits; as unsigned it gives 14 and 9, "%E9".
        const auto byte = static_cast<unsigned char>(c);
        if (in_encode_set(byte, set)) {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        } else {
            out += c;
        }
    }
}

std::string percent_encode(std::string_view text, EncodeSet set) {
    std::string out;
    out.reserve(text.size());
    percent_encode_into(out, text, set);
    return out;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist: "%41" passes with 2 < 3, while in "%4" the test 2 < 2 fails and
        // the '%' is copied.
        if (text[i] == '%' && i + 2 < text.size()) {
            const auto high = hex_digit_value(text[i + 1]);
            const auto low = hex_digit_value(text[i + 2]);
            if (high && low) {
                out += static_cast<char>(*high << 4 | *low);
                // Skipping the digits keeps output from being decoded twice: "%2541" becomes
                // "%41", not "A".
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace platform::url
