#pragma once

#include <stdexcept>
#include <string>

namespace corvane_ffi {

/// A call ended because something the engine relies on was found broken, not because of anything
/// its caller did: not one of the error enumerations. A synchronous call throws it; an
/// asynchronous one ends with it as its outcome. The engine never ends the process over it; a
/// client that cannot go on does.
class InternalFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    std::string message() const { return what(); }
};

} // namespace corvane_ffi
