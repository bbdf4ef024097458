#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "fatal/fatal.hpp"
#include "output/file_names.hpp"
#include "output/frame_export.hpp"
#include "platform/child_process.hpp"
#include "sprite/cel.hpp"
#include "sprite/cl2.hpp"
#include "sprite/cow.hpp"

namespace spritegif {
namespace {

// Every output name begins with it, so the outputs land beside the sprite file.
std::string base_name;

// A directory opens for reading on some systems, but it is no file of ours: read as a palette
// it would give a black one without a word, and as a sprite file it has no size to walk to.
bool is_directory(std::FILE* stream) {
    struct stat status{};
    return fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode);
}

void load_palette(const char* path) {
    std::FILE* palette_file = std::fopen(path, "rbe");
    if (palette_file == nullptr || is_directory(palette_file)) fatal("can't open palette\n");
    // A short file leaves the remaining entries black.
    std::fread(palette.data(), 1, palette.size(), palette_file);
    std::fclose(palette_file);
}

std::FILE* open_image(const char* path) {
    std::FILE* sprite_stream = std::fopen(path, "rbe");
    if (sprite_stream == nullptr || is_directory(sprite_stream)) fatal("can't open image\n");
    return sprite_stream;
}

}  // namespace
}  // namespace spritegif

int main(int argc, char** argv) {
    using namespace spritegif;
    if (argc != 4) fatal("usage: %s cel|cow|cl2 palette image\n", argc > 0 ? argv[0] : "spritegif");
    ignore_broken_pipes();

    const std::string_view type = argv[1];
    base_name = base_name_of(argv[3]);
    load_palette(argv[2]);
    std::FILE* sprite_stream = open_image(argv[3]);

    if (type == "cel")
        convert_cel_file(sprite_stream, base_name);
    else if (type == "cow")
        convert_grouped_cel_file(sprite_stream, base_name);
    else if (type == "cl2")
        convert_cl2_file(sprite_stream, base_name);
    else
        fatal("unknown type %s\n", argv[1]);
    std::fclose(sprite_stream);
    return 0;
}
