/*
 * Recognises, reads and writes IPv4 addresses in the loose forms URLs allow. ends_in_number and
 * parse_ipv4 split the text the same way and drop one empty part after a trailing dot, so they
 * agree on which part is last. Parts become numbers first and are checked against their ranges
 * afterwards, when the count of parts is known.
 */
#include "platform/url/ipv4.hpp"

#include "platform/base/hex.hpp"

#include <optional>
#include <vector>

namespace platform::url {
namespace {

// Gives one part more than there are dots, so never an empty vector, and callers may use back()
// freely: "1." gives "1" and "".
std::vector<std::string_view> split_on_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

std::optional<unsigned> digit_value(char c, unsigned radix) {
    const auto value = hex_digit_value(c);
    return value && *value < radix ? value : std::nullopt;
}

// Values past 2^32 are all equally out of range, so the number saturates above that instead of
// wrapping on long digit strings.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
    if (part.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    // A lone "0" stays decimal, and "0x" with nothing after it reads as 0.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    constexpr std::uint64_t saturated = std::uint64_t{1} << 40;
    std::uint64_t value = 0;
    for (const char c : part) {
        const auto digit = digit_value(c, radix);
        if (!digit) {
            return std::nullopt;
        }
        // Below 2^40 one more step stays under 2^45, far from overflowing; 2^40 itself exceeds the
        // largest limit parse_ipv4 applies, 2^32.
        value = value >= saturated ? saturated : value * radix + *digit;
    }
    return value;
}

} // namespace

bool ends_in_number(std::string_view domain) {
    auto parts = split_on_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    // "09" is no valid octal number but still counts here, so that parse_ipv4 refuses it instead
    // of it passing as a domain.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

Result<Ipv4Address, ParseError> parse_ipv4(std::string_view text) {
    auto parts = split_on_dots(text);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::unexpected(InvalidIpv4Address{});
    }
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) {
            return std::unexpected(InvalidIpv4Address{});
        }
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::unexpected(InvalidIpv4Address{});
        }
    }
    const std::uint64_t last = numbers.back();
    // With two parts the last has 8 * 3 = 24 bits: "1.256" is in range and becomes 1.0.1.0.
    if (last >= std::uint64_t{1} << (8 * (5 - numbers.size()))) {
        return std::unexpected(InvalidIpv4Address{});
    }
    std::uint64_t address = last;
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return static_cast<Ipv4Address>(address);
}

std::string serialise_ipv4(Ipv4Address address) {
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
           std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

} // namespace platform::url
