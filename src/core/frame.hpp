#pragma once

// A frame of palette indices that its owner keeps: what the sprite writer encodes, and what a
// consumer that keeps decoded frames holds (DecodedFrame, beside it, shows the frame buffers
// only until the next frame is decoded).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/decoded_frame.hpp"

namespace spritegif {

struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // row-major, top row first, as it is seen; 0 is transparent

    std::uint8_t at(std::int32_t x, std::int32_t y_from_top) const {
        return pixels.at(static_cast<std::size_t>(y_from_top) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x));
    }
};

// A picture of the given size with every pixel transparent (index 0).
inline Picture transparent_picture(std::int32_t width, std::int32_t height) {
    return Picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))};
}

// The decoded frame as a picture of its own: its width times its height places (a partial top
// row is no part of it), the raster's rows turned top row first.
inline Picture picture_of(const DecodedFrame& frame) {
    Picture picture = transparent_picture(frame.width, frame.height);
    const auto width = static_cast<std::size_t>(frame.width);
    for (std::int32_t row = 0; row < frame.height; ++row)
        std::copy_n(frame.raster.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * width), width,
                    picture.pixels.begin() +
                        static_cast<std::ptrdiff_t>(static_cast<std::size_t>(frame.height - 1 - row) * width));
    return picture;
}

}  // namespace spritegif
