#pragma once

// giflib reading bytes in memory: DGifOpen(&reader, read_from_memory, &error) into a GiflibFile.
// The reader must outlive the file, which reads through it until it is closed.

#include <gif_lib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace test_support {

struct MemoryReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

inline int read_from_memory(GifFileType* gif, GifByteType* into, int wanted) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t count = std::min(reader->bytes.size() - reader->position, static_cast<std::size_t>(std::max(wanted, 0)));
    std::memcpy(into, reader->bytes.data() + reader->position, count);
    reader->position += count;
    return static_cast<int>(count);
}

struct CloseGif {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

using GiflibFile = std::unique_ptr<GifFileType, CloseGif>;

}  // namespace test_support
