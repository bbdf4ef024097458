#pragma once

// One walk over a sprite file of any layout: it knows the directories, the chain of groups and
// their guards, decodes every frame in order and hands each to a consumer, a FrameSink. It
// knows nothing of what the consumer makes of them (GIFs, a script, a check).

#include <cstdint>
#include <limits>
#include <span>

#include "core/decoded_frame.hpp"
#include "core/failure.hpp"
#include "core/sprite_stream.hpp"

namespace spritegif {

enum class Layout {
    cel,  // one frame directory at offset 0
    cow,  // a chain of groups of CEL frames behind the file header
    cl2,  // group directories one behind the other behind the file header, CL2 frames
};

// What a consumer wants after each call: the walk goes on, or it ends there (end_file follows).
enum class WalkStep { go_on, stop };

// The consumer of a walk. The calls come in this order:
//   begin_file                       before anything is read of a grouped file; of a cel file
//                                    before its frame count
//   begin_group(group, frame_count)  for each group (cel: one, group 0) before its frames; the
//                                    count is the directory's, as a signed number (0 or
//                                    negative: no frames); a cl2 group's "bad count" check
//                                    comes before it
//   frame(group, index, frame)       each frame, decoded, in order; a frame whose runs reach
//                                    past the end of the file says so (reaches_past_end)
//   end_group(group, frame_count)    after the group's last frame
//   end_file                         when the walk ends, also after a stop
// A failure (DecodeFailure from the walk, or whatever the consumer throws) ends the walk at
// once, with no further call.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual WalkStep begin_file(Layout) { return WalkStep::go_on; }
    virtual WalkStep begin_group(std::int32_t /*group*/, std::int32_t /*frame_count*/) { return WalkStep::go_on; }
    virtual WalkStep frame(std::int32_t group, std::int32_t index, const DecodedFrame& frame) = 0;
    virtual WalkStep end_group(std::int32_t /*group*/, std::int32_t /*frame_count*/) { return WalkStep::go_on; }
    virtual void end_file() {}
};

// Widths that take the place of the inferred ones: group g takes widths[g], the last one
// repeating (a cel file's frames all take the first); none given, every width is inferred. A
// given width of 0, over `widest` (what the caller's output can hold) or over the frame's
// length fails (width_zero, width_over_limit, width_over_length). Widths are 64 bits wide so
// that a width typed far past any limit is said back as it was typed.
struct GivenWidths {
    std::span<const std::uint64_t> widths;
    std::uint32_t widest = std::numeric_limits<std::uint32_t>::max();
};

// Walks the file from its start. Damaged data throw DecodeFailure (see the decoders), with the
// group and frame where it failed; a cl2 directory that reaches past the end of the file fails
// with bad_count and its group. An end word that does not move the walk forward ends it as the
// end of the file does.
void walk_frames(Layout layout, SpriteStream& stream, FrameBuffers& buffers, FrameSink& sink,
                 GivenWidths given = {});

// The walk without its frames: the groups that walk_frames finds, from the directories and end
// words alone, with every call but frame; no frame is decoded, so none fails. A cl2 directory
// that reaches past the end of the file fails as it does there.
void walk_directories(Layout layout, SpriteStream& stream, FrameSink& sink);

}  // namespace spritegif
