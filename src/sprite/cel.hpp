#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace spritegif {

// How a frame of a one-frame directory is named: a cel file of one frame gives "<name>.gif",
// while every frame of a grouped file carries its number so the group's merge line finds it.
enum class FrameNumbering { unnumbered_when_single, always_numbered };

// Converts a cel file: one frame directory at offset 0, every frame a GIF, and for two or more
// frames the merge script after the last one.
void convert_cel_file(std::FILE* sprite_stream, std::string_view base_name);

// Decodes frame frame_index of the directory at base_offset, infers its width, reports it and
// exports it. Frames of directories of two or more frames start with a frame header.
void decode_cel_frame(std::FILE* sprite_stream, std::int32_t frame_index, std::int32_t frame_count,
                      std::string_view output_name, std::uint32_t base_offset,
                      FrameNumbering numbering = FrameNumbering::unnumbered_when_single);

// The width of the frame just decoded, from the raster offsets of its breaks; at least 1.
std::int32_t infer_width_from_breaks();

}  // namespace spritegif
