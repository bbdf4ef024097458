#pragma once

// The rules of the run encodings that the decoders read by and the sprite writer writes by, in
// both directions: what a control byte begins and the control byte of a run, where a CEL row
// ends, and which CL2 width the overlap scoring picks. Each is written once, here, so that the
// writer and the read-back check cannot drift from the decoders.

#include <cstdint>

#include "core/format.hpp"
#include "core/sprite_stream.hpp"

namespace spritegif {

// CEL control bytes (see format.hpp).
constexpr bool is_cel_literal(std::uint8_t control) { return control < cel_first_skip; }
constexpr std::int32_t cel_skip_length(std::uint8_t control) { return cel_skip_base - control; }
// A literal run's control byte is its length.
constexpr std::uint8_t cel_skip_control(std::int32_t length) { return static_cast<std::uint8_t>(cel_skip_base - length); }

// CL2 control bytes: a skip run up to cl2_last_skip, a fill run below cl2_first_literal, then
// literal runs. is_cl2_fill tells fill runs from literal runs among the control bytes that
// begin no skip run: the decoders' loops ask it only there, and a test of the lower bound
// would cost them an instruction per run.
constexpr bool is_cl2_skip(std::uint8_t control) { return control <= cl2_last_skip; }
constexpr bool is_cl2_fill(std::uint8_t control) { return control < cl2_first_literal; }
constexpr std::int32_t cl2_fill_length(std::uint8_t control) { return cl2_fill_base - control; }
constexpr std::int32_t cl2_literal_length(std::uint8_t control) { return cl2_literal_base - control; }
// A skip run's control byte is its length.
constexpr std::uint8_t cl2_fill_control(std::int32_t length) { return static_cast<std::uint8_t>(cl2_fill_base - length); }
constexpr std::uint8_t cl2_literal_control(std::int32_t length) {
    return static_cast<std::uint8_t>(cl2_literal_base - length);
}

// A full CEL run, the longest of its kind, ends no row.
constexpr bool is_full_cel_run(const RunSegment& run) {
    return run.length == (run.kind == RunKind::drawn ? cel_full_literal : cel_full_skip);
}
// A CEL break: a run followed by one of its own kind although it is not a full run. A row has
// ended there.
constexpr bool is_cel_break(const RunSegment& run, const RunSegment& next) {
    return run.kind == next.kind && !is_full_cel_run(run);
}

// By how much the overlap score of a CL2 candidate width beats a rival's: the higher score wins,
// the narrower width on equal scores. 0 or more when the width wins.
constexpr std::int64_t overlap_lead(std::int64_t score, std::int32_t width, std::int64_t rival_score,
                                    std::int32_t rival_width) {
    return score - rival_score - (rival_width < width ? 1 : 0);
}

}  // namespace spritegif
