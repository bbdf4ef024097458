#pragma once

// The check that spritegif reads an encoded file back as it was meant: the file goes through
// spritegif's own walk, decoders and width inference, and each frame is compared with what it
// was meant to be. A frame is kept for this in the form the file holds it, its runs, with its
// size: what they fill in raster order is what it must read.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/sprite_writer.hpp"

namespace spritegif {

struct EncodedFrame {
    std::string label;  // the image it came from, for the messages
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Where its runs lie in the file as written: CEL runs in a cel or cow file, else CL2 runs.
    std::size_t runs_offset = 0;
    std::size_t runs_size = 0;
    Cl2Plan plan = Cl2Plan::read_right;  // for a cl2 group's frame 0, which infers the width
};

struct EncodedGroup {
    std::vector<EncodedFrame> frames;
};

struct EncodedFile {
    std::string type;  // "cel", "cow" or "cl2"; a cel file has one group
    std::vector<EncodedGroup> groups;
    std::span<const std::uint8_t> bytes;  // the file as it was written
};

// Reads the file at path back and compares it with what was encoded. Returns one line for every
// frame that would come back different, or for a file whose groups or frames would not be found
// as they were written, or where the walk would fail (with the frame or group and the reason);
// nothing when all came back right.
std::string check_read_back(const std::string& path, const EncodedFile& file);

}  // namespace spritegif
