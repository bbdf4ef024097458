#pragma once

// The check that spritegif reads an encoded file back as it was meant: the file's bytes go
// through spritegif's own walk, decoders and width inference, and each frame is compared with
// what it was meant to be. A frame is kept for this in the form the file holds it, its runs,
// with its size: what they fill in raster order is what it must read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/byte_source.hpp"
#include "core/failure.hpp"
#include "core/sprite_writer.hpp"

namespace spritegif {

// Something that would come back otherwise than it was written.
struct ReadBackFinding {
    enum class What {
        group_past_the_last,  // the walk would find a group after the last one written
        frame_count,          // the group would be read with `read` frames, not `meant`
        group_count,          // the file would be read with `read` groups, not `meant`
        size,                 // the frame would be read width x height
        index,                // the frame's pixel at x, y (from the top) would read `read`, not `meant`
        walk_failed,          // the walk would fail in the group, in the frame where one is given
    };
    What what;
    std::size_t group = 0;
    std::optional<std::size_t> frame{};
    std::int64_t read = 0;
    std::int64_t meant = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::optional<DecodeFailure> failure{};  // why the walk failed
};

// Reads the file's bytes back and compares them with what was encoded: one finding for every
// frame that would come back different (its first wrong pixel, or its size), for a file whose
// groups or frames would not be found as they were written, and where the walk would fail; none
// when all came back right. A group or count that differs stops the check, as nothing after it
// would line up; a frame that differs does not.
std::vector<ReadBackFinding> check_read_back(const EncodedFile& file);
// The same with the file's bytes read from `bytes` in place of file.bytes.
std::vector<ReadBackFinding> check_read_back(const EncodedFile& file, ByteSource& bytes);

}  // namespace spritegif
