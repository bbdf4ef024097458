#pragma once

// The core's GIF reader held against giflib's DGifSlurp, the reader that the encoder used
// before, on the same bytes.

#include <cstdint>
#include <span>
#include <string>

namespace test_support {

// What the two readers make of gif differently, or "" where they agree: both refuse it, or both
// read the same screen (size, global colour table) and frame for frame the same place, size,
// interlace, local colour table, graphic control (the last of 4 bytes before the frame) and
// indices. A GIF without a frame counts as refused, as the encoder refuses it.
//
// Where the encoder reads on past what DGifSlurp reads otherwise, both get the GIF cut before
// that record, with its trailer: an extension whose first sub-block is empty (after which
// DGifSlurp takes the next record's first byte for a sub-block's length), a frame of no pixels
// (which DGifSlurp refuses and the encoder passes over) and a frame of more pixels than a sprite
// frame holds (which the encoder refuses at its header). Where both refuse, the frames that
// the core read whole must be the first frames of DGifSlurp's.
std::string gif_reader_difference(std::span<const std::uint8_t> gif);

}  // namespace test_support
