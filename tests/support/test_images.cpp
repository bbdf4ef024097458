/*
 * Builds P7 and P6 images in memory from index pictures or raw RGB bytes, and has pamtogif turn
 * such an image into GIF bytes.
 */
#include "support/test_images.hpp"

#include <cstdlib>
#include <stdexcept>

namespace test_support {

Bytes pam_of(const spritegif::Picture& picture, const Bytes& palette) {
    const std::string header = "P7\nWIDTH " + std::to_string(picture.width) + "\nHEIGHT " + std::to_string(picture.height) +
                               "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Bytes pam(header.begin(), header.end());
    for (const std::uint8_t index : picture.pixels) {
        // Palette entries are three bytes apart, so index 5 reads bytes 15 to 17; at() throws if
        // the palette ends too early for an index.
        for (std::size_t component = 0; component < 3; ++component) pam.push_back(palette.at(std::size_t{index} * 3 + component));
        pam.push_back(index == 0 ? 0 : 255);
    }
    return pam;
}

Bytes ppm_of_colours(int width, int height, const std::vector<std::uint8_t>& rgb) {
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes ppm(header.begin(), header.end());
    ppm.insert(ppm.end(), rgb.begin(), rgb.end());
    return ppm;
}

Bytes gif_of(const Bytes& netpbm_image, const std::string& options) {
    const ScratchDirectory dir;
    write_file(dir / "in", netpbm_image);
    // The directory is quoted so that spaces in it survive; options stays bare so the shell splits
    // it into separate arguments.
    const std::string command = "cd '" + dir.path().string() + "' && pamtogif " + options + " in > out.gif 2>/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("pamtogif failed");
    return read_file(dir / "out.gif");
}

}  // namespace test_support
