#pragma once

#include "platform/base/result.hpp"
#include "platform/sql/connect_options.hpp"
#include "platform/sql/connection.hpp"
#include "platform/sql/sql_error.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::sql {

/// Checkpoints of one database's write-ahead log, on a thread and a connection of their own, for
/// the connections of a busy writer. A checkpoint copies the log's pages into the database and
/// waits for the disk twice; run by the writer after its commit, as SQLite does by itself, it
/// held the writer up for longer than the commits between two checkpoints took.
///
/// The log is still checkpointed as often: from `start_frames` of it on, every `every_frames`
/// more. Only a checkpoint after which no page of the log is left to copy lets the next commit
/// write the log from its start again, which one beside a writer that commits all the time seldom
/// is; so the writer checkpoints by itself once the log holds `most_frames`, by then with little
/// left to copy, and the log never grows past about that. What the writer waits for then is
/// mostly the disk taking what the log gained since the last checkpoint began: asked for every
/// `every_frames`, which is less than a busy writer adds while one runs, the checkpoints follow
/// one another, and the writer's own one waits a third to a half less than with four times as
/// many.
///
/// `attach` may be called from any thread; the checkpoints run on the checkpointer's thread, and
/// dropping the last reference to it, which the attached connections hold, joins that thread.
class Checkpointer {
public:
    static constexpr int start_frames = 8000;
    static constexpr int every_frames = 1000;
    static constexpr int most_frames = 16000;

    static Result<std::shared_ptr<Checkpointer>, SqlError> open(const ConnectOptions& options);
    ~Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    /// Hands the checkpoints after the commits of `connection` to `checkpointer`.
    static void attach(Connection& connection, std::shared_ptr<Checkpointer> checkpointer);

private:
    explicit Checkpointer(std::unique_ptr<Connection> connection);
    /// Asks for a checkpoint; one asked for while one runs runs after it. Never waits.
    void request();
    void serve();

    std::unique_ptr<Connection> connection_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool closing_ = false;
    std::thread thread_;
};

} // namespace platform::sql
