/*
 * Runs sprite conversions for the tests and prepares the bytes they compare. A conversion first
 * puts the palette and the sprite on disk through write_inputs, then starts the program with the
 * scratch folder as its working directory, so the bare names "pal" and image resolve there.
 * report_line builds one expected line, and report_lines picks the matching lines out of a run's
 * standard error in their order, so both sides compare as plain strings.
 */
#include "support/sprite_folder.hpp"

#include <sstream>

namespace test_support {

std::string report_line(int length, int width, int height) {
    return "length = " + std::to_string(length) + ", width = " + std::to_string(width) +
           ", height = " + std::to_string(height) + "\n";
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes one_frame_file(const Bytes& runs) { return spritegif::frame_directory_with_frames({runs}, false); }

std::string report_lines(const std::string& standard_error) {
    std::string ours;
    std::istringstream lines(standard_error);
    // getline drops the newline and the loop puts it back, so a last line without one gains it.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("length = ", 0) == 0) ours += line + "\n";
    return ours;
}

SpriteFolder::SpriteFolder() { write_file(dir / "pal", palette); }

void SpriteFolder::write_inputs(const std::string& image, const Bytes& sprite) const {
    write_file(dir / "pal", palette);
    write_file(dir / image, sprite);
}

RunResult SpriteFolder::convert(const std::string& type, const std::string& image, const Bytes& sprite,
                                Converter converter, const std::vector<std::string>& environment) const {
    write_inputs(image, sprite);
    return run_spritegif({type, "pal", image}, dir.path(), converter, environment);
}

RunResult SpriteFolder::convert_with_converter(const std::string& converter_script, const std::string& type,
                                               const std::string& image, const Bytes& sprite,
                                               const std::vector<std::string>& environment) const {
    write_inputs(image, sprite);
    return run_spritegif_with_converter(converter_script, {type, "pal", image}, dir.path(), environment);
}

Bytes raster_of(const spritegif::Picture& picture) {
    Bytes raster;
    // A picture 3 rows high goes out as rows 2, 1, 0, each from left to right.
    for (int row = picture.height - 1; row >= 0; --row)
        for (int column = 0; column < picture.width; ++column) raster.push_back(picture.at(column, row));
    return raster;
}

}  // namespace test_support
