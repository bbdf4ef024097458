#pragma once

// Encodes pictures of palette indices into cel, cow and cl2 files the way a sprite tool writes
// them: every row encoded on its own, bottom row first, index 0 left transparent (skipped). The
// files store no widths, so the writer picks its runs so that spritegif's width inference reads
// each frame back at its own width wherever the run encoding leaves it a choice.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/byte_source.hpp"
#include "core/format.hpp"
#include "core/frame.hpp"
#include "core/walk.hpp"

namespace spritegif {

using Bytes = std::vector<std::uint8_t>;

// Grouped files start with a file header, and frames of directories of two or more frames (and
// every CL2 frame) with a frame header. Neither is read back; the fillers make any reliance on
// them show.
inline constexpr std::uint8_t file_header_filler = 0x5A;
inline constexpr std::uint8_t frame_header_filler = 0xA5;

// The runs of core/format.hpp; a repeat shorter than this is cheaper as part of a CL2 literal
// run than as a fill run.
inline constexpr int cl2_shortest_fill = 3;

// The runs of one frame, without a frame header.
Bytes encode_cel_runs(const Picture& picture);
Bytes encode_cl2_runs(const Picture& picture);

// What planning made of a CL2 frame whose width the reader infers (a group's frame 0).
enum class Cl2Plan {
    read_right,       // the reader finds its width
    no_candidate,     // its width is no candidate: no divisor of the length from 5 to the length - 6
    nothing_to_draw,  // another width wins, and it has no transparent pixel that could change that
    not_found,        // another width wins, and the bounded search found no pixels to draw against it
};

struct Cl2Frame {
    Bytes runs;
    Cl2Plan plan;
};

// The runs of a CL2 frame. Only a frame whose width the reader infers is planned; a later frame
// of a group takes frame 0's width whatever its runs.
Cl2Frame encode_cl2_frame(const Picture& picture, bool infers_width);

// A frame directory (offsets relative to its own start) followed by the frames' data: the runs,
// each behind a 10-byte frame header when with_headers is set.
Bytes frame_directory_with_frames(const std::vector<Bytes>& frame_runs, bool with_headers);

// A whole cel file: one directory at offset 0, headers on every frame when there are two or more.
Bytes cel_file(const std::vector<Picture>& frames);
// A whole cow file: a 32-byte file header, then each group as a directory with its frames, each
// group's end word being its size. Headers on frames of groups of two or more frames.
Bytes cow_file(const std::vector<std::vector<Picture>>& groups);
// A whole cl2 file: a 32-byte file header, all group directories one behind the other, then all
// frame data (each with a 10-byte header) behind the last directory. A last group without frames
// is kept by one filler byte at the end of the file, since the walk stops at the first group
// whose data reach the end of the file.
Bytes cl2_file(const std::vector<std::vector<Picture>>& groups);

// The same files of frames already encoded: each frame's runs, as encode_cel_runs and
// encode_cl2_frame give them. Where offsets is given, it gets the place in the file of each
// frame's runs, a list per group (one for a cel file).
using RunOffsets = std::vector<std::vector<std::size_t>>;
Bytes cel_file_of_runs(const std::vector<Bytes>& frame_runs, RunOffsets* offsets = nullptr);
Bytes cow_file_of_runs(const std::vector<std::vector<Bytes>>& groups, RunOffsets* offsets = nullptr);
Bytes cl2_file_of_runs(const std::vector<std::vector<Bytes>>& groups, RunOffsets* offsets = nullptr);

// What the read-back check (read_back.hpp) needs to know of a file as it was written. A frame is
// kept in the form the file holds it, its runs, with its size: what they fill in raster order is
// what it must read.
struct EncodedFrame {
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
    Layout layout = Layout::cel;  // a cel file has one group
    std::vector<EncodedGroup> groups;
    std::span<const std::uint8_t> bytes;  // the file as it was written
};

// The runs of one frame of a file of the layout, and what the read-back needs of it but for
// where the runs will lie. first_of_group: the frame is its group's frame 0 (in a cl2 file the
// one that infers the group's width).
struct FrameRuns {
    Bytes runs;
    EncodedFrame frame;
};
FrameRuns encode_frame(Layout layout, const Picture& picture, bool first_of_group);

// The whole file of the layout of frames already encoded, each group's runs in order (a cel
// file takes one group); sets where each frame's runs lie in groups, which holds the groups'
// frames as encode_frame gave them.
Bytes file_of_runs(Layout layout, const std::vector<std::vector<Bytes>>& runs, std::vector<EncodedGroup>& groups);

// The same file without the copy: it keeps the runs it is given where they are and only the
// words and fillers between them, so that a file near the largest is held once, not twice; it
// is read as a byte source (to be written out, or read back).
class PiecedSpriteFile final : public ByteSource {
public:
    PiecedSpriteFile(Layout layout, std::vector<std::vector<Bytes>> runs, std::vector<EncodedGroup>& groups);
    PiecedSpriteFile(const PiecedSpriteFile&) = delete;
    PiecedSpriteFile& operator=(const PiecedSpriteFile&) = delete;

    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> into) override;
    std::uint64_t size() override { return size_; }

private:
    class Out;
    // A stretch of the file: bytes of its own from own_start on, or a frame's runs.
    struct Piece {
        std::uint64_t offset;
        std::size_t size;
        bool own;
        std::size_t own_start;
        const Bytes* runs;
    };
    const Piece& piece_at(std::uint64_t offset) const;

    std::vector<std::vector<Bytes>> runs_;
    Bytes own_;
    std::vector<Piece> pieces_;
    std::uint64_t size_ = 0;
};

// The largest sprite file: its offsets are 32-bit words, and past this they would wrap.
inline constexpr std::uint64_t largest_sprite_file = 0xFFFFFFFF;

// The size of the file that file_of_runs makes of the layout, kept as its frames are added,
// without the file: so that a file too large for its offsets is refused before it is made.
class SpriteFileSize {
public:
    explicit SpriteFileSize(Layout layout) : layout_(layout) {}
    // Each group before its frames; a cel file's one group too.
    void begin_group();
    void add_frame(std::size_t runs_size);
    std::uint64_t bytes() const;

private:
    std::uint64_t group_bytes() const;

    Layout layout_;
    std::uint64_t groups_ = 0;
    std::uint64_t earlier_groups_bytes_ = 0;
    std::uint64_t frames_ = 0;     // of the group begun last
    std::uint64_t runs_bytes_ = 0;  // of the group begun last
};

// A sprite file written from pictures in memory, with what the read-back needs to check it.
struct WrittenFile {
    Layout layout = Layout::cel;
    Bytes bytes;
    std::vector<EncodedGroup> groups;
    // For check_read_back; its bytes are this file's, valid while it lives unchanged.
    EncodedFile encoded() const { return EncodedFile{layout, groups, bytes}; }
};
// The file of the layout of the groups of pictures, each group's frames in order. A cel file
// holds one group: it takes the frames of all groups one after the other.
WrittenFile write_sprite_file(Layout layout, const std::vector<std::vector<Picture>>& groups);

void append_u32(Bytes& bytes, std::uint32_t word);
void put_u32(Bytes& bytes, std::size_t offset, std::uint32_t word);

}  // namespace spritegif
