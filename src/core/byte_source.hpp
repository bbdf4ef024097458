#pragma once

// Where the core reads a sprite file from: bytes at any offset and their number. The core never
// opens a file; the programs hand it a source of the platform layer's over the file, a library
// user one over bytes in memory.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace spritegif {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to into.size() bytes from offset on into `into` and gives their number: fewer
    // only at the end of the bytes, none at or past it.
    virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
    // How many bytes there are now.
    virtual std::uint64_t size() = 0;
};

// Bytes in memory, which the caller keeps alive and unchanged while the source is read.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> into) override {
        if (offset >= bytes_.size()) return 0;
        const auto from = static_cast<std::size_t>(offset);
        const std::size_t count = std::min(into.size(), bytes_.size() - from);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(from), count, into.begin());
        return count;
    }
    std::uint64_t size() override { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace spritegif
