// A decoded frame kept as a picture of its own.

#include "core/frame.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/cel.hpp"
#include "core/sprite_writer.hpp"
#include "drawn_picture.hpp"
#include "support/sprite_folder.hpp"

namespace {

TEST(PictureOf, TurnsTheRasterTopRowFirst) {
    const spritegif::Picture picture = spritegif::draw({"#..#", ".##.", "..#."}, "#");
    const test_support::SpriteFile file{spritegif::cel_file({picture})};
    const spritegif::Picture kept = spritegif::picture_of(spritegif::decode_cel_frame(file.stream(), file.buffers(), 0, 1, 0));
    EXPECT_EQ(kept.width, 4);
    EXPECT_EQ(kept.height, 3);
    EXPECT_EQ(kept.pixels, picture.pixels);
}

TEST(PictureOf, LeavesOutAPartialTopRow) {
    // Seven places at width 3: rows 1 2 3 and 4 5 6 from the bottom, 7 left over.
    const std::vector<std::uint8_t> raster{1, 2, 3, 4, 5, 6, 7};
    const spritegif::DecodedFrame frame{7, 3, 2, raster, {}, 0, {0, 0}};
    EXPECT_EQ(spritegif::picture_of(frame).pixels, (std::vector<std::uint8_t>{4, 5, 6, 1, 2, 3}));
}

}  // namespace
