/*
 * Reads the name from the owned engine cursor, whose complete type the destructor needs.
 */
#include "corvane/ffi/cursor.hpp"

#include "corvane/ffi/values_engine.hpp"

namespace corvane_ffi {

Cursor::Cursor(std::unique_ptr<const Engine> engine) : engine_(std::move(engine)) {}

Cursor::~Cursor() = default;

std::string Cursor::name() const {
    return engine_->cursor.name;
}

} // namespace corvane_ffi
