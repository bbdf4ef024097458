#include "encoder/read_back.hpp"

#include "driver/fatal.hpp"

namespace spritegif {

void check_encodable(const EncodedFile& file) {
    if (file.type != "cl2") return;
    for (std::size_t group = 0; group < file.groups.size(); ++group) {
        const std::vector<EncodedFrame>& frames = file.groups[group].frames;
        for (const EncodedFrame& frame : frames)
            if (frame.picture.width != frames.front().picture.width)
                fatal("%s: %d pixels wide, but frame 0 of group %zu is %d wide; a cl2 group has one width\n",
                      frame.label.c_str(), frame.picture.width, group, frames.front().picture.width);
    }
}

}  // namespace spritegif
