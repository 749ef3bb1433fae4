/*
 * Finds the size of a buffer's first item by walking heads with an explicit stack instead of
 * recursion. scan() repeats step() until the item completes, fails or needs more bytes; a step
 * takes one head or a stretch of string bytes, and complete_item() passes a finished item up to
 * the containers around it. Progress lives in the members, so a call resumes at position_, and
 * both a result and an error reset them.
 */
#include "platform/cbor/item_scanner.hpp"

#include <algorithm>

namespace platform::cbor {
namespace {

bool is_string(Major major) {
    return major == Major::Bytes || major == Major::Text;
}

} // namespace

ItemScanner::ItemScanner(std::size_t max_item_size, std::size_t nesting_limit)
    : max_item_size_(max_item_size), nesting_limit_(nesting_limit) {}

void ItemScanner::reset() {
    position_ = 0;
    string_left_ = 0;
    after_tag_ = false;
    complete_ = false;
    depth_ = 0;
    open_.clear();
}

Result<std::optional<std::size_t>, ScanError> ItemScanner::scan(ByteView buffered) {
    for (;;) {
        auto progressed = step(buffered);
        if (!progressed) {
            reset();
            return std::unexpected(progressed.error());
        }
        if (complete_) {
            const std::size_t size = position_;
            reset();
            return size;
        }
        if (!*progressed)
            return std::nullopt;
    }
}

void ItemScanner::complete_item() {
    // Closing a container finishes an item of the one around it, hence the loop. For 81 81 01, the
    // integer fills the inner array, which in turn fills the outer one, and the whole item is
    // complete. An indefinite container stops the loop, since it ends by its break and not by a
    // count.
    while (!open_.empty()) {
        Open& innermost = open_.back();
        if (innermost.indefinite || --innermost.items_left > 0)
            return;
        if (!is_string(innermost.major))
            --depth_;
        open_.pop_back();
    }
    complete_ = true;
}

Result<bool, ScanError> ItemScanner::open(Major major, bool indefinite, std::uint64_t items) {
    if (!is_string(major)) {
        if (depth_ == nesting_limit_)
            return std::unexpected(scan_error::RecursionLimitExceeded{});
        // Every item takes at least a byte, so a count beyond the limit cannot fit it.
        if (items > max_item_size_)
            return std::unexpected(scan_error::TooLarge{max_item_size_});
        // An empty container is not pushed: complete_item() would decrement its count of 0 and
        // wrap. It still had to pass the nesting check above.
        if (!indefinite && items == 0) {
            complete_item();
            return true;
        }
        ++depth_;
    }
    open_.push_back(Open{major, indefinite, items});
    return true;
}

void ItemScanner::skip_small_integers(ByteView buffered) {
    // An item behind a tag is left to step(), which clears after_tag_.
    if (open_.empty() || after_tag_)
        return;
    Open& innermost = open_.back();
    if (innermost.major != Major::Array || innermost.indefinite)
        return;
    // The last item goes the general way, which closes the array.
    const std::size_t end = std::min(buffered.size(), max_item_size_);
    while (innermost.items_left > 1 && position_ < end) {
        const Byte initial = buffered[position_];
        // Below 24 the initial byte is the whole integer; 24 puts the value in the next byte, so
        // 18 c8 is 200. If that next byte has not arrived, step() finds the head incomplete.
        if (initial < 24) {
            position_ += 1;
        } else if (initial == 24 && position_ + 2 <= end) {
            position_ += 2;
        } else {
            return;
        }
        --innermost.items_left;
    }
}

/// Takes one head, or passes over string bytes; false when it needs more bytes first.
Result<bool, ScanError> ItemScanner::step(ByteView buffered) {
    if (string_left_ > 0) {
        // Relies on the caller keeping the earlier bytes in the buffer: one shorter than position_
        // would make this wrap.
        const std::size_t available = buffered.size() - position_;
        const auto taken =
            static_cast<std::size_t>(std::min<std::uint64_t>(string_left_, available));
        position_ += taken;
        string_left_ -= taken;
        if (string_left_ > 0)
            return false;
        complete_item();
        return true;
    }
    skip_small_integers(buffered);
    if (position_ >= buffered.size())
        return false;
    const std::size_t offset = position_;
    auto head = decode_head(buffered, offset);
    if (!head) {
        // No member has changed for this head yet, so the next call decodes it again from its
        // first byte.
        if (head.error().is_incomplete())
            return false;
        return std::unexpected(*head.error().get_if<scan_error::Syntax>());
    }
    // Also keeps position_ within max_item_size_, so that the subtraction in the string check
    // below cannot wrap.
    if (offset + head->size > max_item_size_) {
        return std::unexpected(scan_error::TooLarge{max_item_size_});
    }

    const Major major = head->major;
    const std::uint64_t argument = head->argument;
    const bool indefinite = head->indefinite;
    const bool is_break = major == Major::Simple && indefinite;
    // Saved before the flag is overwritten, so that a break directly behind a tag can be refused:
    // the tag still lacks its item.
    const bool follows_tag = after_tag_;
    after_tag_ = major == Major::Tag;
    if (!open_.empty() && is_string(open_.back().major)) {
        // Inside an indefinite string only definite chunks of its own type and the break stand.
        const bool chunk = major == open_.back().major && !indefinite;
        if (!chunk && !is_break)
            return std::unexpected(scan_error::Syntax{offset});
    }
    if (indefinite && !may_be_indefinite(major))
        return std::unexpected(scan_error::Syntax{offset});
    position_ = offset + head->size;

    if (is_break) {
        if (follows_tag || open_.empty() || !open_.back().indefinite) {
            return std::unexpected(scan_error::Syntax{offset});
        }
        if (!is_string(open_.back().major))
            --depth_;
        open_.pop_back();
        // The container just closed is itself one item of whatever encloses it.
        complete_item();
        return true;
    }
    if (major == Major::Tag)
        return true; // the tagged item follows
    if (is_string(major)) {
        if (indefinite)
            return open(major, true, 0);
        if (argument > max_item_size_ - position_) {
            return std::unexpected(scan_error::TooLarge{max_item_size_});
        }
        // The bytes may still be on their way; the next steps pass over them. An empty string must
        // complete here, because step() takes its string branch only while bytes are left.
        string_left_ = argument;
        if (string_left_ == 0)
            complete_item();
        return true;
    }
    if (major == Major::Array || major == Major::Map) {
        // Must come before the doubling: 2^63 entries would wrap to 0 items and pass for an empty
        // map.
        if (!indefinite && major == Major::Map && argument > max_item_size_) {
            return std::unexpected(scan_error::TooLarge{max_item_size_});
        }
        const std::uint64_t items = major == Major::Map ? argument * 2 : argument;
        return open(major, indefinite, items);
    }
    complete_item(); // an integer or a simple value
    return true;
}

} // namespace platform::cbor
