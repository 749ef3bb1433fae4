#pragma once

#include "corvane/core/identifier.hpp"
#include "corvane/core/operation.hpp"
#include "corvane/core/signing_key.hpp"

#include <optional>
#include <string_view>

namespace test_support {

/// Signed operations of one author's log, each linked to the one before, as an author's node
/// makes them. Tests take them as they are or change a field and sign again.
class LogWriter {
public:
    LogWriter(corvane::core::SigningKey author, corvane::core::Topic topic)
        : author_(std::move(author)), topic_(topic),
          log_id_(corvane::core::Hash::digest(topic.as_bytes()).as_bytes()) {}

    /// The next operation of the log, with `body` as its payload when given.
    corvane::core::Operation next(std::optional<std::string_view> body = std::nullopt,
                                  bool prune = false) {
        corvane::core::Header header{1,
                                     author_.verifying_key(),
                                     std::nullopt,
                                     0,
                                     std::nullopt,
                                     1'700'000'000'000'000 + seq_num_,
                                     seq_num_,
                                     backlink_,
                                     {prune, log_id_, 1}};
        std::optional<platform::Bytes> payload;
        if (body) {
            payload.emplace(body->begin(), body->end());
            header.payload_size = payload->size();
            header.payload_hash = corvane::core::Hash::digest(*payload);
        }
        auto operation = sign(header, payload);
        backlink_ = operation.hash;
        ++seq_num_;
        return operation;
    }

    /// `header` signed by this author, with its id.
    corvane::core::Operation sign(corvane::core::Header header,
                                  std::optional<platform::Bytes> body = std::nullopt) const {
        header.signature.reset();
        header.sign(author_);
        return {header.compute_hash(), header, std::move(body)};
    }

    const corvane::core::SigningKey& author() const { return author_; }
    const corvane::core::Topic& topic() const { return topic_; }
    const corvane::core::LogId& log_id() const { return log_id_; }

private:
    corvane::core::SigningKey author_;
    corvane::core::Topic topic_;
    corvane::core::LogId log_id_;
    std::uint64_t seq_num_ = 0;
    std::optional<corvane::core::Hash> backlink_;
};

} // namespace test_support
