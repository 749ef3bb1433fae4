/*
 * Parses a URL, with an optional base, as a state machine over the bytes of the cleaned input.
 * parse_record bounds the size, strips and repairs the text and starts a Parser; run calls step
 * for the byte at pointer_, step dispatches to the method for state_, and run then moves on by
 * one. Those methods gather text in buffer_, write finished components to url_ and choose the next
 * state. Each returns an error, which ends the parse, or nothing. The end of input reaches them as
 * a value of its own, so that they can finish their component.
 */
#include "platform/url/parser.hpp"

#include "platform/base/ascii.hpp"
#include "platform/url/percent_encoding.hpp"
#include "platform/url/scheme.hpp"
#include "platform/url/utf8.hpp"

#include <cstdint>
#include <limits>

namespace platform::url {
namespace {

// Outside the range of a byte, so a 0 byte in the input is not mistaken for the end.
constexpr int eof = -1;

enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

bool is_ascii_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(int c) {
    return c >= '0' && c <= '9';
}

bool is_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return is_windows_drive_letter(text) && text[1] == ':';
}

// "C:", "C|/x" and "C:?q" qualify, "C:x" does not, since the letter has to be a whole segment.
bool starts_with_windows_drive_letter(std::string_view text) {
    if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) {
        return false;
    }
    if (text.size() == 2) {
        return true;
    }
    const char third = text[2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

bool is_single_dot_segment(std::string_view segment) {
    return segment == "." || equals_ignoring_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
    return segment == ".." || equals_ignoring_case(segment, ".%2e") ||
           equals_ignoring_case(segment, "%2e.") || equals_ignoring_case(segment, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go, and tabs and newlines anywhere: URLs copied out
// of text often carry them.
std::string strip_input(std::string_view input) {
    // The cast matters where char is signed: bytes from 0x80 up would compare as negative and be
    // trimmed.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
        input.remove_prefix(1);
    }
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
        input.remove_suffix(1);
    }
    std::string out;
    out.reserve(input.size());
    for (const char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') {
            out += c;
        }
    }
    return out;
}

using Step = std::optional<ParseError>;

// Good for one run, which moves the record out. The base is held by pointer, may be null and must
// outlive the parser.
class Parser {
public:
    Parser(std::string input, const UrlRecord* base) : input_(std::move(input)), base_(base) {}

    Result<UrlRecord, ParseError> run();

private:
    int c() const { return at(pointer_); }
    int at(std::ptrdiff_t index) const {
        return index >= 0 && index < size() ? static_cast<unsigned char>(input_[index]) : eof;
    }
    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }
    std::string_view remaining() const {
        return pointer_ + 1 < size() ? std::string_view(input_).substr(pointer_ + 1) : "";
    }
    std::string_view from_pointer() const {
        return pointer_ < size() ? std::string_view(input_).substr(pointer_) : "";
    }
    // "\" counts as "/" in special URLs.
    bool is_slash(int c) const { return c == '/' || (special_ && c == '\\'); }
    bool ends_authority(int c) const { return c == eof || is_slash(c) || c == '?' || c == '#'; }
    bool base_is_file() const { return base_ && base_->scheme == "file"; }
    // Moves to `next`, which reads the current code point again.
    void reconsume(State next) {
        state_ = next;
        // run adds the one back. This works at the end of input too: the pointer drops by one and
        // returns to the size, so the next state sees eof.
        --pointer_;
    }

    void set_scheme(std::string scheme);
    void copy_base_authority();
    void shorten_path();
    void start_query();
    void start_fragment();
    Step host_from_buffer();
    Step step();

    Step scheme_start();
    Step scheme();
    Step no_scheme();
    Step special_relative_or_authority();
    Step path_or_authority();
    Step relative();
    Step relative_slash();
    Step special_authority_slashes();
    Step special_authority_ignore_slashes();
    Step authority();
    void take_userinfo();
    Step host();
    Step port();
    Step file();
    Step file_slash();
    Step file_host();
    Step path_start();
    Step path();
    void end_path_segment();
    Step opaque_path();
    Step query();
    Step fragment();

    std::string input_;
    const UrlRecord* base_;
    UrlRecord url_;
    // Follows url_.scheme, so the scheme is changed through set_scheme; is_slash, host parsing and
    // query encoding depend on it.
    bool special_ = false;
    State state_ = State::SchemeStart;
    // Signed, as stepping back from the first byte leaves -1 until run adds one.
    std::ptrdiff_t pointer_ = 0;
    // Text of the component being read. It is left empty for the next component, except when
    // file_host hands over a drive letter.
    std::string buffer_;
    bool at_sign_seen_ = false;
    // Set between "[" and "]", where a ":" belongs to an IPv6 address and does not start a port.
    bool inside_brackets_ = false;
    // Outlives a single take_userinfo call, so that text before a further "@" still goes to the
    // password.
    bool password_token_seen_ = false;
};

Result<UrlRecord, ParseError> Parser::run() {
    while (true) {
        if (auto failure = step()) {
            return std::unexpected(*failure);
        }
        // Tested after the step, so that the state gets to see eof; one that stepped back at eof
        // keeps the loop going for its successor.
        if (pointer_ >= size()) {
            return std::move(url_);
        }
        ++pointer_;
    }
}

Step Parser::step() {
    switch (state_) {
    case State::SchemeStart:
        return scheme_start();
    case State::Scheme:
        return scheme();
    case State::NoScheme:
        return no_scheme();
    case State::SpecialRelativeOrAuthority:
        return special_relative_or_authority();
    case State::PathOrAuthority:
        return path_or_authority();
    case State::Relative:
        return relative();
    case State::RelativeSlash:
        return relative_slash();
    case State::SpecialAuthoritySlashes:
        return special_authority_slashes();
    case State::SpecialAuthorityIgnoreSlashes:
        return special_authority_ignore_slashes();
    case State::Authority:
        return authority();
    case State::Host:
        return host();
    case State::Port:
        return port();
    case State::File:
        return file();
    case State::FileSlash:
        return file_slash();
    case State::FileHost:
        return file_host();
    case State::PathStart:
        return path_start();
    case State::Path:
        return path();
    case State::OpaquePath:
        return opaque_path();
    case State::Query:
        return query();
    case State::Fragment:
        return fragment();
    }
    return std::nullopt;
}

void Parser::set_scheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    special_ = is_special_scheme(url_.scheme);
}

void Parser::copy_base_authority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
}

// Drops the last segment, except a file URL's drive letter, which ".." never climbs above.
void Parser::shorten_path() {
    if (url_.scheme == "file" && url_.path.size() == 1 &&
        is_normalized_windows_drive_letter(url_.path.front())) {
        return;
    }
    if (!url_.path.empty()) {
        url_.path.pop_back();
    }
}

void Parser::start_query() {
    // Present but empty, unlike an absent query: query() appends to this value, and it replaces a
    // query copied from the base.
    url_.query = "";
    state_ = State::Query;
}

void Parser::start_fragment() {
    url_.fragment = "";
    state_ = State::Fragment;
}

Step Parser::host_from_buffer() {
    auto parsed = parse_host(buffer_, !special_);
    if (!parsed) {
        return parsed.error();
    }
    url_.host = std::move(*parsed);
    buffer_.clear();
    return std::nullopt;
}

Step Parser::scheme_start() {
    if (is_ascii_alpha(c())) {
        buffer_ += ascii_lower(static_cast<char>(c()));
        state_ = State::Scheme;
    } else {
        reconsume(State::NoScheme);
    }
    return std::nullopt;
}

Step Parser::scheme() {
    if (is_ascii_alpha(c()) || is_ascii_digit(c()) || c() == '+' || c() == '-' || c() == '.') {
        buffer_ += ascii_lower(static_cast<char>(c()));
        return std::nullopt;
    }
    if (c() != ':') {
        // Not a scheme after all: read the whole input again as a relative URL.
        buffer_.clear();
        state_ = State::NoScheme;
        // Becomes 0 when run adds one. "page.html" gets here at eof, having looked like a scheme
        // throughout.
        pointer_ = -1;
        return std::nullopt;
    }
    set_scheme(std::move(buffer_));
    buffer_.clear();
    // The order matters: "file" is special but has states of its own, and a special scheme equal
    // to the base's may introduce a relative URL, as "http:page" does.
    if (url_.scheme == "file") {
        state_ = State::File;
    } else if (special_ && base_ && base_->scheme == url_.scheme) {
        state_ = State::SpecialRelativeOrAuthority;
    } else if (special_) {
        state_ = State::SpecialAuthoritySlashes;
    } else if (remaining().starts_with('/')) {
        state_ = State::PathOrAuthority;
        // Steps over the "/" just looked at, so path_or_authority sees what follows it: the "b" in
        // "foo:/bar".
        ++pointer_;
    } else {
        url_.opaque_path = "";
        state_ = State::OpaquePath;
    }
    return std::nullopt;
}

Step Parser::no_scheme() {
    if (!base_) {
        return RelativeUrlWithoutBase{};
    }
    // Such a base has no segments to resolve against, so just a fragment can be added to it; "#x"
    // keeps its path and query.
    if (base_->opaque_path && c() != '#') {
        return RelativeUrlWithCannotBeABaseBase{};
    }
    if (base_->opaque_path) {
        set_scheme(base_->scheme);
        url_.opaque_path = base_->opaque_path;
        url_.query = base_->query;
        start_fragment();
    } else {
        reconsume(base_is_file() ? State::File : State::Relative);
    }
    return std::nullopt;
}

Step Parser::special_relative_or_authority() {
    if (c() == '/' && remaining().starts_with('/')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++pointer_;
    } else {
        reconsume(State::Relative);
    }
    return std::nullopt;
}

Step Parser::path_or_authority() {
    if (c() == '/') {
        state_ = State::Authority;
    } else {
        reconsume(State::Path);
    }
    return std::nullopt;
}

Step Parser::relative() {
    // Comes first because is_slash below depends on the scheme's kind.
    set_scheme(base_->scheme);
    if (is_slash(c())) {
        state_ = State::RelativeSlash;
        return std::nullopt;
    }
    // An empty reference ends with the base's authority, path and query; the fragment is not taken
    // over.
    copy_base_authority();
    url_.path = base_->path;
    url_.query = base_->query;
    if (c() == '?') {
        start_query();
    } else if (c() == '#') {
        start_fragment();
    } else if (c() != eof) {
        // A reference with a path of its own drops the base's query and last segment: "c" against
        // "/a/b?q" gives "/a/c".
        url_.query.reset();
        shorten_path();
        reconsume(State::Path);
    }
    return std::nullopt;
}

Step Parser::relative_slash() {
    if (special_ && is_slash(c())) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
    } else if (c() == '/') {
        state_ = State::Authority;
    } else {
        // One slash keeps the authority but not the path, which starts out empty: "/x" against
        // "/a/b" gives "/x".
        copy_base_authority();
        reconsume(State::Path);
    }
    return std::nullopt;
}

Step Parser::special_authority_slashes() {
    if (c() == '/' && remaining().starts_with('/')) {
        ++pointer_;
    } else {
        --pointer_;
    }
    state_ = State::SpecialAuthorityIgnoreSlashes;
    return std::nullopt;
}

Step Parser::special_authority_ignore_slashes() {
    // eof passes this test too and travels on to host(), which reports the missing host.
    if (c() != '/' && c() != '\\') {
        reconsume(State::Authority);
    }
    return std::nullopt;
}

// Whether text is userinfo or host is known when an "@" or the end of the authority turns up, so
// it is gathered first and sorted out then.
Step Parser::authority() {
    if (c() == '@') {
        // The earlier "@" was part of the userinfo and is put back encoded: "a@b@host" adds "%40b"
        // after "a".
        if (at_sign_seen_) {
            buffer_.insert(0, "%40");
        }
        at_sign_seen_ = true;
        take_userinfo();
        return std::nullopt;
    }
    if (ends_authority(c())) {
        if (at_sign_seen_ && buffer_.empty()) {
            return EmptyHost{};
        }
        // Read what was gathered again, now as the host.
        pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
        return std::nullopt;
    }
    // Kept as written, one byte for one, because stepping back counts input bytes by the buffer's
    // size.
    buffer_ += static_cast<char>(c());
    return std::nullopt;
}

// The text before an "@": a username, and a password after the first ":".
void Parser::take_userinfo() {
    for (const char code_unit : buffer_) {
        if (code_unit == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
        }
        std::string& target = password_token_seen_ ? url_.password : url_.username;
        percent_encode_into(target, std::string_view(&code_unit, 1), EncodeSet::Userinfo);
    }
    buffer_.clear();
}

Step Parser::host() {
    if (c() == ':' && !inside_brackets_) {
        if (buffer_.empty()) {
            return EmptyHost{};
        }
        state_ = State::Port;
        return host_from_buffer();
    }
    if (ends_authority(c())) {
        // PathStart has to read the delimiter again; at eof this also keeps run from stopping
        // early.
        --pointer_;
        if (special_ && buffer_.empty()) {
            return EmptyHost{};
        }
        state_ = State::PathStart;
        return host_from_buffer();
    }
    if (c() == '[') {
        inside_brackets_ = true;
    } else if (c() == ']') {
        inside_brackets_ = false;
    }
    buffer_ += static_cast<char>(c());
    return std::nullopt;
}

Step Parser::port() {
    if (is_ascii_digit(c())) {
        buffer_ += static_cast<char>(c());
        return std::nullopt;
    }
    if (!ends_authority(c())) {
        return InvalidPortNumber{};
    }
    if (!buffer_.empty()) {
        std::uint32_t number = 0;
        for (const char digit : buffer_) {
            number = number * 10 + static_cast<std::uint32_t>(digit - '0');
            // Tested after each digit, so the number never gets near overflow however many digits
            // come; leading zeros pass, "0080" being 80.
            if (number > std::numeric_limits<std::uint16_t>::max()) {
                return InvalidPortNumber{};
            }
        }
        const auto port = static_cast<std::uint16_t>(number);
        url_.port = port == default_port(url_.scheme) ? std::nullopt : std::optional(port);
        buffer_.clear();
    }
    reconsume(State::PathStart);
    return std::nullopt;
}

Step Parser::file() {
    // Needed when no_scheme leads here, since the scheme has then not been set.
    set_scheme("file");
    url_.host = Host::empty();
    if (c() == '/' || c() == '\\') {
        state_ = State::FileSlash;
        return std::nullopt;
    }
    if (!base_is_file()) {
        reconsume(State::Path);
        return std::nullopt;
    }
    url_.host = base_->host;
    url_.path = base_->path;
    url_.query = base_->query;
    if (c() == '?') {
        start_query();
    } else if (c() == '#') {
        start_fragment();
    } else if (c() != eof) {
        url_.query.reset();
        // A reference starting with a drive letter replaces the whole base path, any other its
        // last segment; the base's host is kept either way.
        if (!starts_with_windows_drive_letter(from_pointer())) {
            shorten_path();
        } else {
            url_.path.clear();
        }
        reconsume(State::Path);
    }
    return std::nullopt;
}

Step Parser::file_slash() {
    if (c() == '/' || c() == '\\') {
        state_ = State::FileHost;
        return std::nullopt;
    }
    if (base_is_file()) {
        url_.host = base_->host;
        if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
            is_normalized_windows_drive_letter(base_->path.front())) {
            url_.path.push_back(base_->path.front());
        }
    }
    reconsume(State::Path);
    return std::nullopt;
}

Step Parser::file_host() {
    if (c() != eof && c() != '/' && c() != '\\' && c() != '?' && c() != '#') {
        buffer_ += static_cast<char>(c());
        return std::nullopt;
    }
    --pointer_;
    if (is_windows_drive_letter(buffer_)) {
        // "file://C:/": the drive letter is the path's first segment, kept in the buffer for it.
        state_ = State::Path;
        return std::nullopt;
    }
    state_ = State::PathStart;
    if (buffer_.empty()) {
        url_.host = Host::empty();
        return std::nullopt;
    }
    if (auto failure = host_from_buffer()) {
        return failure;
    }
    // Compared after parsing, which has lower-cased the text, so "LOCALHOST" matches as well.
    if (url_.host->text() == "localhost") {
        url_.host = Host::empty();
    }
    return std::nullopt;
}

Step Parser::path_start() {
    if (special_) {
        state_ = State::Path;
        if (c() != '/' && c() != '\\') {
            --pointer_;
        }
    } else if (c() == '?') {
        start_query();
    } else if (c() == '#') {
        start_fragment();
    } else if (c() != eof) {
        state_ = State::Path;
        if (c() != '/') {
            --pointer_;
        }
    }
    return std::nullopt;
}

Step Parser::path() {
    if (c() != eof && !is_slash(c()) && c() != '?' && c() != '#') {
        const char code_unit = static_cast<char>(c());
        percent_encode_into(buffer_, std::string_view(&code_unit, 1), EncodeSet::Path);
        return std::nullopt;
    }
    end_path_segment();
    if (c() == '?') {
        start_query();
    } else if (c() == '#') {
        start_fragment();
    }
    return std::nullopt;
}

// "." and ".." segments are resolved as they end; a path ending in one keeps a trailing "/".
void Parser::end_path_segment() {
    const bool slash_follows = is_slash(c());
    if (is_double_dot_segment(buffer_)) {
        shorten_path();
        // The empty segment stands for the trailing "/": "/a/b/.." gives "/a/", whereas in
        // "/a/b/../c" the "c" follows "a".
        if (!slash_follows) {
            url_.path.emplace_back();
        }
    } else if (is_single_dot_segment(buffer_)) {
        if (!slash_follows) {
            url_.path.emplace_back();
        }
    } else {
        // Just the first segment can be a drive; "C|" becomes "C:" here, the form that
        // shorten_path looks for.
        if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
            buffer_[1] = ':';
        }
        url_.path.push_back(std::move(buffer_));
    }
    buffer_.clear();
}

// Takes the text as one piece: there are no segments and dots are not resolved, so "mailto:a/../b"
// keeps them. The scheme state has given opaque_path a value to append to.
Step Parser::opaque_path() {
    if (c() == '?') {
        start_query();
    } else if (c() == '#') {
        start_fragment();
    } else if (c() == ' ' && (remaining().starts_with('?') || remaining().starts_with('#'))) {
        // Written encoded so that the path keeps its last space when the query or fragment goes.
        *url_.opaque_path += "%20";
    } else if (c() != eof) {
        const char code_unit = static_cast<char>(c());
        percent_encode_into(*url_.opaque_path, std::string_view(&code_unit, 1),
                            EncodeSet::C0Control);
    }
    return std::nullopt;
}

Step Parser::query() {
    if (c() != '#' && c() != eof) {
        buffer_ += static_cast<char>(c());
        return std::nullopt;
    }
    percent_encode_into(*url_.query, buffer_,
                        special_ ? EncodeSet::SpecialQuery : EncodeSet::Query);
    buffer_.clear();
    if (c() == '#') {
        start_fragment();
    }
    return std::nullopt;
}

Step Parser::fragment() {
    if (c() != eof) {
        const char code_unit = static_cast<char>(c());
        percent_encode_into(*url_.fragment, std::string_view(&code_unit, 1), EncodeSet::Fragment);
    }
    return std::nullopt;
}

} // namespace

Result<UrlRecord, ParseError> parse_record(std::string_view input, const UrlRecord* base) {
    if (input.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(UrlTooLong{});
    }
    // Stripping comes first, so a character split by a newline is joined again before the UTF-8 is
    // repaired. Blank input becomes empty, which fails without a base.
    return Parser(well_formed_utf8(strip_input(input)), base).run();
}

} // namespace platform::url
