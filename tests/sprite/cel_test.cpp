/*
 * Runs the converter on one hand-encoded CEL frame and checks the size it infers and the files it
 * leaves.
 */
#include <gtest/gtest.h>

#include "encoder/sprite_encoder.hpp"
#include "support/run_spritegif.hpp"

namespace {

using test_support::Bytes;

TEST(CelFile, WorkedExampleFrameIsTwoWideAndSixHigh) {
    const test_support::ScratchDirectory dir;
    Bytes palette(768, 0);
    // 0x02 precedes two literal pixels; 0xFE, -2 as a signed byte, skips two. Three runs of each
    // give 12 pixels, so width 2 means height 6.
    const Bytes runs{0x02, 3, 10, 0xFE, 0x02, 3, 10, 0x02, 3, 10, 0xFE, 0xFE};
    test_support::write_file(dir / "pal", palette);
    test_support::write_file(dir / "hero.cel", sprite_encoder::frame_directory_with_frames({runs}, false));

    const auto result = test_support::run_spritegif({"cel", "pal", "hero.cel"}, dir.path());

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, "length = 12, width = 2, height = 6\n");
    // A lone frame gets no number in its GIF's name and no merge script.
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"hero.cel", "hero.gif", "pal"}));
}

}  // namespace
