#pragma once

// The check that spritegif reads an encoded file back as it was meant: the file is walked and
// every frame decoded with spritegif's own walkers' rules, decoders and width inference, and
// each frame is compared with its picture.

#include <string>
#include <vector>

#include "encoder/sprite_writer.hpp"

namespace spritegif {

struct EncodedFrame {
    std::string label;  // the image it came from, for the messages
    Picture picture;
};

struct EncodedGroup {
    std::vector<EncodedFrame> frames;
};

struct EncodedFile {
    std::string type;  // "cel", "cow" or "cl2"; a cel file has one group
    std::vector<EncodedGroup> groups;
};

// Refuses what no file of the type can hold: every frame of a cl2 group is read at the width of
// the group's frame 0. Ends the process with "<label>: <w> pixels wide, but frame 0 of group <g>
// is <w0> wide; a cl2 group has one width".
void check_encodable(const EncodedFile& file);

// Reads the file at path back and compares it with what was encoded. Returns one line for every
// frame that would come back different, or for a file whose groups or frames would not be found
// as they were written; nothing when all came back right.
std::string check_read_back(const std::string& path, const EncodedFile& file);

}  // namespace spritegif
