/*
 * Reads IPv6 text into eight pieces and writes them back in compact form. Ipv6Reader walks the
 * text, storing pieces from the front and noting where "::" stood; at the end close_compression
 * shifts the pieces after it to the back. Writing goes the other way: longest_zero_run picks the
 * zeros to leave out, and serialise_ipv6 puts "::" in their place.
 */
#include "platform/url/ipv6.hpp"

#include "platform/base/hex.hpp"

#include <fmt/format.h>
#include <optional>
#include <utility>

namespace platform::url {
namespace {

class Ipv6Reader {
public:
    explicit Ipv6Reader(std::string_view text) : text_(text) {}

    Result<Ipv6Address, ParseError> read();

private:
    // The character at the cursor plus `ahead`, or 0 past the end (a 0 byte inside a host was
    // refused earlier as a forbidden code point, and is refused here as not a hex digit anyway).
    char at(std::size_t ahead = 0) const {
        return pointer_ + ahead < text_.size() ? text_[pointer_ + ahead] : '\0';
    }
    bool at_end() const { return pointer_ >= text_.size(); }
    bool read_embedded_ipv4();
    void close_compression();

    std::string_view text_;
    std::size_t pointer_ = 0;
    Ipv6Address address_{};
    // Next piece to fill. It reaches 8 when the address is full, and "::" advances it by one.
    std::size_t piece_index_ = 0;
    // Index of the first piece after "::", empty until one is seen; this also detects a second
    // "::".
    std::optional<std::size_t> compress_;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

Result<Ipv6Address, ParseError> Ipv6Reader::read() {
    const auto invalid = std::unexpected(InvalidIpv6Address{});
    if (at() == ':') {
        if (at(1) != ':') {
            return invalid;
        }
        pointer_ += 2;
        compress_ = ++piece_index_;
    }
    while (!at_end()) {
        // Keeps the writes below inside the address and refuses a ninth piece.
        if (piece_index_ == 8) {
            return invalid;
        }
        if (at() == ':') {
            if (compress_) {
                return invalid;
            }
            ++pointer_;
            compress_ = ++piece_index_;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // Stops at four digits; a fifth is then neither ":" nor the end and is refused below.
        while (length < 4 && hex_digit_value(at())) {
            value = value * 0x10 + *hex_digit_value(at());
            ++pointer_;
            ++length;
        }
        if (at() == '.') {
            // The digits just read as hex were the first decimal number, so they are read again;
            // two pieces must still be free, hence an index of at most 6.
            if (length == 0 || piece_index_ > 6) {
                return invalid;
            }
            pointer_ -= length;
            if (!read_embedded_ipv4()) {
                return invalid;
            }
            break;
        }
        if (at() == ':') {
            ++pointer_;
            // A single ":" may not end the text; in "1::" the second one is still ahead here.
            if (at_end()) {
                return invalid;
            }
        } else if (!at_end()) {
            return invalid;
        }
        address_[piece_index_++] = static_cast<std::uint16_t>(value);
    }
    if (compress_) {
        close_compression();
    } else if (piece_index_ != 8) {
        return invalid;
    }
    return address_;
}

// Four decimal numbers of at most 255 without leading zeros fill the last two pieces.
bool Ipv6Reader::read_embedded_ipv4() {
    int numbers_seen = 0;
    while (!at_end()) {
        if (numbers_seen > 0) {
            if (at() != '.' || numbers_seen >= 4) {
                return false;
            }
            ++pointer_;
        }
        if (!is_digit(at())) {
            return false;
        }
        std::optional<unsigned> piece;
        while (is_digit(at())) {
            const auto number = static_cast<unsigned>(at() - '0');
            // An empty optional does not equal 0, so a lone "0" passes while "00" and "01" are
            // refused at the second digit.
            if (piece == 0u) {
                return false;
            }
            piece = piece ? *piece * 10 + number : number;
            if (*piece > 255) {
                return false;
            }
            ++pointer_;
        }
        // Two numbers share a piece, which starts as zero: "1.2" gives 1, then 1 * 0x100 + 2 =
        // 0x102.
        address_[piece_index_] =
            static_cast<std::uint16_t>(address_[piece_index_] * 0x100 + *piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) {
            ++piece_index_;
        }
    }
    return numbers_seen == 4;
}

// Moves the pieces read after "::" to the end of the address; the zeros stay in between.
void Ipv6Reader::close_compression() {
    // For "1::2:3" compress_ is 2 and piece_index_ is 4, so two swaps move the 3 from index 3 to
    // 7, then the 2 from index 2 to 6.
    std::size_t swaps = piece_index_ - *compress_;
    piece_index_ = 7;
    while (piece_index_ != 0 && swaps > 0) {
        std::swap(address_[piece_index_], address_[*compress_ + swaps - 1]);
        --piece_index_;
        --swaps;
    }
}

// The first longest run of at least two zero pieces, as (start, length); length 0 when none.
std::pair<std::size_t, std::size_t> longest_zero_run(const Ipv6Address& address) {
    std::pair<std::size_t, std::size_t> best{0, 0};
    for (std::size_t start = 0; start < address.size();) {
        std::size_t end = start;
        while (end < address.size() && address[end] == 0) {
            ++end;
        }
        if (end - start >= 2 && end - start > best.second) {
            best = {start, end - start};
        }
        start = end == start ? start + 1 : end;
    }
    return best;
}

} // namespace

Result<Ipv6Address, ParseError> parse_ipv6(std::string_view text) {
    return Ipv6Reader(text).read();
}

std::string serialise_ipv6(const Ipv6Address& address) {
    const auto [compress, run] = longest_zero_run(address);
    std::string out;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (run > 0 && i == compress) {
            // A piece before the run has already written its ":", so one more completes the "::".
            out += i == 0 ? "::" : ":";
            i += run - 1;
            continue;
        }
        out += fmt::format("{:x}", address[i]);
        if (i != 7) {
            out += ':';
        }
    }
    return out;
}

} // namespace platform::url
