#pragma once

// How a stream's task holds and calls a client's callback object. For the facade's own sources;
// a client sees only callbacks.hpp.

#include "corvane/ffi/callbacks.hpp"

#include <memory>
#include <utility>

namespace corvane_ffi {

/// Calls a client's slot and keeps whatever it throws out of the calling task: a client's
/// failure is no failure of the engine's thread. False when the call threw, which stops the task
/// that made it.
template <typename Call> bool client_call_returned(Call&& call) noexcept {
    try {
        std::forward<Call>(call)();
        return true;
    } catch (...) {
        return false;
    }
}

/// The one reference a topic stream's delivery task keeps to its client's callback, released
/// with the task. Each slot answers whether the client returned normally.
class TopicStreamCallbackProxy {
public:
    explicit TopicStreamCallbackProxy(std::shared_ptr<TopicStreamCallback> client)
        : client_(std::move(client)) {}

    bool on_event(StreamEvent event) const {
        return client_call_returned([&] { client_->on_event(std::move(event)); });
    }
    bool on_error(StreamError error) const {
        return client_call_returned([&] { client_->on_error(std::move(error)); });
    }
    bool on_operation(std::shared_ptr<ProcessedOperation> processed, Source source) const {
        return client_call_returned(
            [&] { client_->on_operation(std::move(processed), std::move(source)); });
    }

private:
    std::shared_ptr<TopicStreamCallback> client_;
};

/// The one reference an ephemeral stream's receive task keeps to its client's callback.
class EphemeralStreamCallbackProxy {
public:
    explicit EphemeralStreamCallbackProxy(std::shared_ptr<EphemeralStreamCallback> client)
        : client_(std::move(client)) {}

    bool on_message(std::shared_ptr<EphemeralMessage> message) const {
        return client_call_returned([&] { client_->on_message(std::move(message)); });
    }

private:
    std::shared_ptr<EphemeralStreamCallback> client_;
};

} // namespace corvane_ffi
