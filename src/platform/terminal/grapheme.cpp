#include "platform/terminal/grapheme.hpp"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace platform::terminal {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD"; // U+FFFD

bool printable_ascii(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

/// Whether a cluster that starts with `first` is safe to draw: it must be a character that
/// stands on its own, with a width every terminal agrees on.
bool stands_alone(UChar32 first) {
    switch (u_charType(first)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SURROGATE:
    case U_UNASSIGNED:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
        return false;
    default:
        return true;
    }
}

bool wide(UChar32 c) {
    const auto east_asian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    return east_asian == U_EA_WIDE || east_asian == U_EA_FULLWIDTH ||
           u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION);
}

/// Two cells when a character of the cluster is wide, or when a variation selector asks for the
/// emoji form of a pictograph (a polar bear ends in a snowflake, which alone is narrow).
int cluster_width(const icu::UnicodeString& cluster) {
    const UChar32 first = cluster.char32At(0);
    bool emoji_form = false;
    for (int32_t i = 0; i < cluster.length(); i = cluster.moveIndex32(i, 1)) {
        const UChar32 c = cluster.char32At(i);
        if (wide(c))
            return 2;
        emoji_form = emoji_form || c == 0xFE0F;
    }
    return emoji_form && u_hasBinaryProperty(first, UCHAR_EXTENDED_PICTOGRAPHIC) ? 2 : 1;
}

Grapheme grapheme_of(const icu::UnicodeString& cluster) {
    if (!stands_alone(cluster.char32At(0)))
        return {std::string(replacement), 1};
    Grapheme grapheme{{}, cluster_width(cluster)};
    cluster.toUTF8String(grapheme.text);
    return grapheme;
}

/// ICU's iterators are costly to make and not to be shared between threads: one per thread.
icu::BreakIterator* character_breaks() {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return breaks.get();
}

} // namespace

std::vector<Grapheme> split_graphemes(std::string_view text) {
    std::vector<Grapheme> graphemes;
    if (printable_ascii(text)) {
        graphemes.reserve(text.size());
        for (const char c : text)
            graphemes.push_back({std::string(1, c), 1});
        return graphemes;
    }
    // Ill-formed UTF-8 turns into U+FFFD here, so no stray byte reaches the terminal.
    const auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::BreakIterator* breaks = character_breaks();
    if (breaks == nullptr) {
        // Without ICU's data every code point is a grapheme of its own.
        for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1))
            graphemes.push_back(grapheme_of(icu::UnicodeString(unicode.char32At(i))));
        return graphemes;
    }
    breaks->setText(unicode);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next()) {
        graphemes.push_back(grapheme_of(icu::UnicodeString(unicode, start, end - start)));
        start = end;
    }
    return graphemes;
}

} // namespace platform::terminal
