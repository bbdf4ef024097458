/*
 * Checks the progress line's text against expected strings, once for how it shortens to fit a
 * width and once for the noun after the written count. Both tests run a table of cases through the
 * same pure call, so a new case is a new row.
 */
#include "output/report_lines.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// "1 of 12 images done, 345 frames written" is 39 characters, "1 of 12 images done" 19.
TEST(ProgressLine, StaysNarrowerThanTheTerminal) {
    struct Case {
        const char* name;
        std::size_t columns;
        std::string line;
    };
    // The line must stay below the width, not fill it: 39 characters need 40 columns. At 39 the
    // written count goes, and at 19 the remaining text is cut to 18 characters.
    const Case cases[] = {
        {"columns not known", 0, "1 of 12 images done, 345 frames written"},
        {"wide", 80, "1 of 12 images done, 345 frames written"},
        {"one column to spare", 40, "1 of 12 images done, 345 frames written"},
        {"as wide as the line", 39, "1 of 12 images done"},
        {"the frame count left out", 30, "1 of 12 images done"},
        {"the images' count with one to spare", 20, "1 of 12 images done"},
        {"cut", 19, "1 of 12 images don"},
        {"one column", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spritegif::progress_line(1, 12, 345, spritegif::Counted::frames, c.columns), c.line);
    }
}

TEST(ProgressLine, CountsFramesOrAnimationsInTheirNumber) {
    using spritegif::Counted;
    struct Case {
        std::uint64_t written;
        Counted counted;
        std::string line;
    };
    // Zero takes the plural and only one the singular. Width 0 in the call below keeps the count
    // from being dropped.
    const Case cases[] = {
        {0, Counted::frames, "1 of 2 images done, 0 frames written"},
        {1, Counted::frames, "1 of 2 images done, 1 frame written"},
        {1, Counted::animations, "1 of 2 images done, 1 animation written"},
        {7, Counted::animations, "1 of 2 images done, 7 animations written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(spritegif::progress_line(1, 2, c.written, c.counted, 0), c.line);
    }
}

}  // namespace
