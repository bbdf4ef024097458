#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spritegif {

// The image path without its extension: its last four characters, or all of its last path
// component when that is shorter ("gfx/hero.cel" gives "gfx/hero", "sub/ab" gives "sub/"), so
// that every output lands in the image's folder. Every output name begins with it.
inline constexpr std::size_t characters_cut = 4;
std::string base_name_of(std::string_view image_path);

// The form with options names the outputs after the image's last path component without its
// extension, from its last "." on: "sprites/hero.sprite" gives "hero", and for a name that
// ends in ".cel", ".cow" or ".cl2" it is the four-character cut.
std::string image_stem(std::string_view image_path);
// Where the outputs go: the folder given (a separator added where it ends in none) or the
// image's own folder, then the stem ("out" and "sprites/hero.cel" give "out/hero").
std::string output_base_name(std::string_view image_path, std::optional<std::string_view> output_directory);

// The names of a conversion's outputs, all of which begin with the one stem.
struct OutputNames {
    std::string path;    // as they are created ("out/hero")
    std::string listed;  // as the merge script, which lies beside them, names them ("hero")
};

// "%s_%0.3d": the stem, an underscore and the number with at least three digits (7 gives
// hero_007, 1234 gives hero_1234). Names groups and numbered frames alike.
std::string numbered_name(std::string_view stem, std::int32_t number);

// A frame's GIF: "%s.gif" for frame number -1 (a frame with no number), else "%s_%0.3d.gif".
inline constexpr std::int32_t no_frame_number = -1;
std::string frame_file_name(std::string_view output_name, std::int32_t frame_number);

// Where a group's frames go, as the walk hands them over: a cel file (grouped false) of one frame
// gives "<name>.gif", of two or more "<name>_000.gif", ...; group g of a grouped file gives
// "<name>_<g>_000.gif", ..., also for a group of one frame, so that the group's merge line finds
// it. The stem names the group's animation too.
struct GroupOutput {
    std::string stem;
    bool numbered;  // whether the frames' names carry their numbers
    std::int32_t frame_number(std::int32_t index) const { return numbered ? index : no_frame_number; }
};
GroupOutput group_output(std::string_view base_name, bool grouped, std::int32_t group, std::int32_t frame_count);

// The name as one word for a POSIX shell: unchanged when every character is plainly safe,
// otherwise in single quotes.
std::string quote_for_shell(std::string_view name);

// The name as the platform's interpreter would take it as one word (quote_for_shell or
// quote_for_batch), as messages name the files that we make.
std::string quoted_for_interpreter(std::string_view name);

// Whether the name can stand in a batch script line as one file name, meaning that file alone:
// a double quote or a control character cannot be quoted there, * and ? stay wildcards for del,
// and a name that begins with - reads as an option to gifmerge.
bool batch_quotable(std::string_view name);
// The name as one file name for the batch interpreter: unchanged unless it holds a blank or
// syntax, otherwise in double quotes with % doubled. The name must be batch_quotable.
std::string quote_for_batch(std::string_view name);

}  // namespace spritegif
