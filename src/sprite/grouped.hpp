#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace spritegif {

// Grouped files start with a 32-byte file header, never read; the first group follows it.
inline constexpr std::uint32_t grouped_file_header_size = 32;

// Converts a grouped CEL file: a chain of groups from offset 32, each a frame directory with its
// CEL frames, each group ending where the next begins.
void convert_grouped_cel_file(std::FILE* sprite_stream, std::string_view base_name);

// Converts a grouped CL2 file: group directories one directly behind the other from offset 32,
// their frames in the CL2 run encoding wherever the directories point.
void convert_cl2_file(std::FILE* sprite_stream, std::string_view base_name);

}  // namespace spritegif
