#include "platform/sql/checkpointer.hpp"

namespace platform::sql {

Result<std::shared_ptr<Checkpointer>, SqlError> Checkpointer::open(const ConnectOptions& options) {
    auto connection = Connection::open(options);
    if (!connection)
        return std::unexpected(connection.error());
    return std::shared_ptr<Checkpointer>(new Checkpointer(*std::move(connection)));
}

Checkpointer::Checkpointer(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)), thread_([this] { serve(); }) {}

Checkpointer::~Checkpointer() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void Checkpointer::attach(Connection& connection, std::shared_ptr<Checkpointer> checkpointer) {
    // The log's length when a checkpoint was last asked for; a log begun again is shorter.
    connection.on_commit([checkpointer = std::move(checkpointer),
                          asked_at = 0](Connection& committed, int frames) mutable {
        if (frames < asked_at)
            asked_at = 0;
        if (frames >= most_frames) {
            // A checkpoint already running on the checkpointer's thread makes this one give up
            // at once; a later commit tries again.
            committed.checkpoint();
        } else if (frames >= start_frames && frames - asked_at >= every_frames) {
            asked_at = frames;
            checkpointer->request();
        }
    });
}

void Checkpointer::request() {
    {
        std::lock_guard lock(mutex_);
        requested_ = true;
    }
    wake_.notify_one();
}

void Checkpointer::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return closing_ || requested_; });
        if (closing_)
            return;
        requested_ = false;
        lock.unlock();
        // A failed checkpoint leaves the log as it was, for the next one to copy.
        connection_->checkpoint();
        lock.lock();
    }
}

} // namespace platform::sql
