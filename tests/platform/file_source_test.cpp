// The file source that the programs hand the walk: positioned reads of a regular file, its size
// as the system gives it at each call, and nothing but regular files opened.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/run_spritegif.hpp"

namespace {

using test_support::Bytes;

TEST(FileSource, ReadsAtAnyOffsetAndFewerOnlyAtTheEnd) {
    const test_support::ScratchDirectory dir;
    test_support::write_file(dir / "sprite", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const auto source = spritegif::FileSource::open_regular((dir / "sprite").string());
    ASSERT_NE(source, nullptr);
    struct Case {
        const char* name;
        std::uint64_t offset;
        std::size_t wanted;
        Bytes read;
    };
    const Case cases[] = {
        {"inside", 2, 3, {2, 3, 4}},
        {"across the end", 8, 4, {8, 9}},
        {"at the end", 10, 4, {}},
        {"past 4 GiB", std::uint64_t{1} << 32, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes into(c.wanted, 0xEE);
        const std::size_t got = source->read_at(c.offset, into);
        into.resize(got);
        EXPECT_EQ(into, c.read);
    }
    EXPECT_EQ(source->identity(), spritegif::identity_of_path((dir / "sprite").string()));
}

// The walk takes the size when it starts, and a file written meanwhile shows as it is then.
TEST(FileSource, SizeIsTheFilesAtEachCall) {
    const test_support::ScratchDirectory dir;
    test_support::write_file(dir / "sprite", Bytes(10, 1));
    const auto source = spritegif::FileSource::open_regular((dir / "sprite").string());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->size(), 10u);
    test_support::write_file(dir / "sprite", Bytes(25, 2));
    EXPECT_EQ(source->size(), 25u);
}

TEST(FileSource, OpensNoDirectoryAndNoMissingFile) {
    const test_support::ScratchDirectory dir;
    EXPECT_EQ(spritegif::FileSource::open_regular(dir.path().string()), nullptr);
    EXPECT_EQ(spritegif::FileSource::open_regular((dir / "missing").string()), nullptr);
}

}  // namespace
