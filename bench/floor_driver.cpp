// The floor of a conversion: pipes ready PPM files, one after another, into `ppmtogif -t 0,0,0`,
// each into a GIF named after its PPM file, starting every converter directly as spritegif does.
// Nothing else happens, so its time is what the converter runs alone cost.
//
//   floor_driver FILE.ppm...

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace {

constexpr std::array<const char*, 3> converter_arguments = {"ppmtogif", "-t", "0,0,0"};

std::string gif_name_of(const std::string& ppm_name) {
    const std::size_t dot = ppm_name.rfind('.');
    return ppm_name.substr(0, dot) + ".gif";
}

}  // namespace

int main(int argc, char** argv) {
    spritegif::prepare_process();
    std::vector<char> bytes;
    for (int k = 1; k < argc; ++k) {
        std::ifstream ppm(argv[k], std::ios::binary | std::ios::ate);
        bytes.resize(static_cast<std::size_t>(ppm.tellg()));
        ppm.seekg(0);
        ppm.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const auto child = spritegif::start_piped_child(converter_arguments, gif_name_of(argv[k]));
        if (!child) {
            std::fprintf(stderr, "cannot start ppmtogif for %s\n", argv[k]);
            return 1;
        }
        std::fwrite(bytes.data(), 1, bytes.size(), child->input);
        if (!spritegif::finish_piped_child(*child)) {
            std::fprintf(stderr, "ppmtogif failed on %s\n", argv[k]);
            return 1;
        }
    }
    return 0;
}
