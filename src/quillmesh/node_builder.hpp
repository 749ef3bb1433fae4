#pragma once

// Building a node from a list of options: every option is applied even after one failed, the
// node is spawned in any case, and every failure is reported at once, one to a line.

#include "corvane/ffi/builder.hpp"
#include "corvane/ffi/node.hpp"
#include "corvane/ffi/signing_key.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmesh::nodebuilder {

/// Applies one setting to a builder: the failure as the user reads it, or nothing.
using Option = std::function<std::optional<std::string>(corvane_ffi::NodeBuilder&)>;

Option with_network_id(std::string hex);
Option with_database_url(std::string url);
Option with_signing_key(std::shared_ptr<corvane_ffi::SigningKey> key);
Option with_relay_url(std::string url);
Option with_bootstrap(std::string peer_hex, std::string relay_url);

struct Built {
    /// Absent when the spawn failed.
    std::shared_ptr<corvane_ffi::Node> node;
    /// Every failure in order, one to a line; absent when nothing failed.
    std::optional<std::string> error;
};

Built build(const std::vector<Option>& options);

} // namespace quillmesh::nodebuilder
