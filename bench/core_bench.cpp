// What every operation costs its author and each receiving peer: signing and encoding a header,
// decoding and verifying one, hashing one.

#include "corvane/core/header.hpp"
#include "corvane/core/timestamp.hpp"

#include <benchmark/benchmark.h>

namespace corvane::core {
namespace {

const SigningKey& author() {
    // The seed is fixed, so the key is the same in every run. The static is built on the first
    // call, which unsigned_header() makes before a timed loop starts, so deriving the key is not
    // part of a measurement.
    static const SigningKey key = SigningKey::from_seed({42});
    return key;
}

// The size and hash describe the body, which is not itself attached. The caller must sign with the
// key passed here, since the header carries that key's public half for verification.
Header unsigned_header(const SigningKey& key = author()) {
    const auto body = platform::as_bytes(R"({"x":12,"y":7,"color_idx":3})");
    return Header{
        1,
        key.verifying_key(),
        std::nullopt,
        body.size(),
        Hash::digest(body),
        Timestamp::now().micros,
        41,
        Hash::digest(platform::as_bytes("the previous operation")),
        Extensions{false, LogId(Hash::digest(platform::as_bytes("topic")).as_bytes()), 1}};
}

void sign_and_encode_header(benchmark::State& state) {
    const Header header = unsigned_header();
    for (auto _ : state) {
        // Signing writes into the header, so each round starts from an unsigned copy; the copying
        // is part of the measured time.
        Header signed_header = header;
        signed_header.sign(author());
        benchmark::DoNotOptimize(signed_header.to_bytes());
    }
}
BENCHMARK(sign_and_encode_header);

void decode_and_verify_header(benchmark::State& state) {
    Header header = unsigned_header();
    header.sign(author());
    const auto bytes = header.to_bytes();
    for (auto _ : state) {
        const auto decoded = Header::deserialize(bytes);
        benchmark::DoNotOptimize(decoded && decoded->verify_signature());
    }
}
BENCHMARK(decode_and_verify_header);

// Each header by another author, so that no key is known from an earlier header.
void decode_and_verify_header_of_new_author(benchmark::State& state) {
    std::vector<platform::Bytes> headers;
    // Seeds {0, 1} to {254, 1}: the second byte keeps them all apart from author()'s {42}.
    for (platform::Byte i = 0; i < 255; ++i) {
        const auto key = SigningKey::from_seed({i, 1});
        Header header = unsigned_header(key);
        header.sign(key);
        headers.push_back(header.to_bytes());
    }
    std::size_t next = 0;
    for (auto _ : state) {
        // The index wraps at 255: the 256th round reads header 0 again, so an author comes back
        // only after 254 others.
        const auto decoded = Header::deserialize(headers[next++ % headers.size()]);
        benchmark::DoNotOptimize(decoded && decoded->verify_signature());
    }
}
BENCHMARK(decode_and_verify_header_of_new_author);

void hash_header(benchmark::State& state) {
    Header header = unsigned_header();
    header.sign(author());
    for (auto _ : state)
        benchmark::DoNotOptimize(header.compute_hash());
}
BENCHMARK(hash_header);

} // namespace
} // namespace corvane::core
