// Publishes operations of the node's own into the store named on its command line, for ever,
// each through the forge and the processing pipeline, and prints the sequence number and hash of
// each one whose publish has returned. The crash test kills it in the middle.

#include "corvane/core/topic_log.hpp"
#include "corvane/node/forge.hpp"
#include "corvane/node/processor/pipeline.hpp"
#include "platform/runtime/loop.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace corvane;
    if (argc != 2)
        return 2;
    auto store = store::SqliteStore::open({.url = argv[1]});
    if (!store)
        return 1;
    platform::runtime::ActorSpawner loop;
    const node::Forge forge(core::SigningKey::from_seed({5}), *store);
    auto pipeline = node::Pipeline::spawn(*store, std::make_shared<node::PendingResults>());
    const core::Topic topic({6});
    const auto body = node::message_body(platform::as_bytes("a stroke on the board"));
    for (;;) {
        auto operation = loop.block_on(forge.create_operation(
            topic, core::topic_log_id(topic), body, node::topic_extensions(topic, false)));
        if (!operation)
            return 1;
        auto done = loop.block_on(pipeline.process(stream::ProcessedRecord(*operation, topic)));
        if (!done || !done->is_completed())
            return 1;
        std::printf("published %llu %s\n",
                    static_cast<unsigned long long>(operation->header.seq_num),
                    operation->hash.to_hex().c_str());
        std::fflush(stdout);
    }
}
