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
        EXPECT_EQ(spritegif::progress_line(1, 12, 345, c.columns), c.line);
    }
}

}  // namespace
