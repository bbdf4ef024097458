#include "sprite/cow.hpp"

#include <string>

#include "output/file_names.hpp"
#include "output/merge_script.hpp"
#include "sprite/cel.hpp"
#include "sprite/decoded_frame.hpp"
#include "sprite/sprite_stream.hpp"

namespace spritegif {

// Grouped CEL file:
//   0        32-byte file header
//   32       group 0
//   G + E    the group after the group at G, whose end word is E
// A group at G is a frame directory with base offset G followed by its CEL frames; its end
// word (the last directory word) is also the size of the group. The chain has no count and no
// terminator: it ends at the end of the file, or where an end word does not move forward.
void convert_grouped_cel_file(std::FILE* sprite_stream, std::string_view base_name) {
    const std::uint32_t size = file_size(sprite_stream);
    std::int32_t group_number = 0;
    std::uint32_t group_offset = grouped_file_header_size;
    open_merge_script(base_name);
    while (group_offset < size) {
        const std::string group_name = numbered_name(base_name, group_number++);
        seek_to(sprite_stream, group_offset);
        const auto frame_count = static_cast<std::int32_t>(read_u32(sprite_stream));
        for (std::int32_t frame = 0; frame < frame_count; ++frame)
            finish_frame(decode_cel_frame(sprite_stream, frame, frame_count, group_offset), group_name, frame);
        seek_to(sprite_stream, directory_word_offset(group_offset, static_cast<std::uint32_t>(frame_count)));
        const std::uint32_t next_group = group_offset + read_u32(sprite_stream);
        write_merge_commands(group_name, frame_count);
        // An end word of 0, or one that wraps backwards, would read groups again for ever.
        if (next_group <= group_offset) break;
        group_offset = next_group;
    }
    close_merge_script();
}

}  // namespace spritegif
