#pragma once

// Where a reader of the core takes bytes from in order, as they come: a file, a pipe, memory.
// The core never opens a file; the programs hand it a stream of their own over theirs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace spritegif {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Copies the next bytes into `into` and gives their number, which may be fewer than asked
    // for, as a pipe's read gives; 0 only at the end of the stream (or where it can be read no
    // further).
    virtual std::size_t read(std::span<std::uint8_t> into) = 0;
};

// Bytes in memory, which the caller keeps alive and unchanged while the stream is read.
class MemoryStream final : public ByteStream {
public:
    explicit MemoryStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t read(std::span<std::uint8_t> into) override {
        const std::size_t count = std::min(into.size(), bytes_.size() - position_);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, into.begin());
        position_ += count;
        return count;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace spritegif
