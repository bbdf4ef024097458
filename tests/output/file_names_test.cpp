/*
 * Checks how the names of output files are built from an image's path, and how a name is quoted
 * for a POSIX shell or a Windows batch file. Each test loops over a list of inputs and puts the
 * current one in the failure trace, and the expectations don't stop the loop, so one run shows
 * every row that fails. The two batch functions belong together: a name is expected to pass
 * batch_quotable wherever the result of quote_for_batch is checked. Rows and checks under _WIN32
 * differ because a backslash and a drive's colon end a folder there, while elsewhere they are
 * ordinary characters.
 */
#include "output/file_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

// The last four characters go, but never more than the last path component: the outputs stay in
// the image's folder whatever its name.
TEST(BaseNameOf, CutsFourCharactersButNeverPastTheLastComponent) {
    struct Case {
        const char* image_path;
        const char* base_name;
    };
    // The cut is the smaller of four and the length of the last component: "a/bcdef" loses four of
    // its five characters and gives "a/b", while "a/bcd" loses only three and keeps "a/".
    const Case cases[] = {
        {"hero.cel", "hero"},
        {"gfx/hero.cel", "gfx/hero"},
        {"hero.cel.bak", "hero.cel"},  // the last four characters, whatever they are
        {"sprite", "sp"},
        {"gfx/.cel", "gfx/"},
        {"hero", ""},  // exactly four
        {"abc", ""},
        {"", ""},
        {"sub/ab", "sub/"},  // a shorter last component goes whole, its folder stays
        {"a/bcd", "a/"},
        {"a/bcdef", "a/b"},
        {"a/b/c", "a/b/"},
        {"a.cel/cd", "a.cel/"},
        {"gfx/", "gfx/"},  // a folder's path: nothing to cut
        {"/", "/"},
        {"/hero.cel", "/hero"},
#ifdef _WIN32
        {"gfx\\hero.cel", "gfx\\hero"},
        {"gfx\\ab", "gfx\\"},
        {"a\\b/cd", "a\\b/"},
        {"a/b\\cd", "a/b\\"},
        {"C:ab", "C:"},  // a drive's current folder
        {"C:\\", "C:\\"},
#else
        {"gfx\\hero.cel", "gfx\\hero"},  // a backslash is part of the name here
        {"gfx\\ab", "gf"},
        {"C:ab", ""},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image_path);
        EXPECT_EQ(spritegif::base_name_of(c.image_path), c.base_name);
    }
}

// Three digits are a minimum, not a limit: 12 is padded to 012, while 1000 keeps all four. The
// number is always appended, so a name already ending in _003 becomes hero_003_007.gif.
TEST(FrameFileName, NumberHasAtLeastThreeDigitsAndMinusOneGivesNone) {
    struct Case {
        const char* output_name;
        std::int32_t frame_number;
        const char* file_name;
    };
    const Case cases[] = {
        {"hero", -1, "hero.gif"},
        {"hero", 0, "hero_000.gif"},
        {"hero", 12, "hero_012.gif"},
        {"hero", 999, "hero_999.gif"},
        {"hero", 1000, "hero_1000.gif"},
        {"hero_003", 7, "hero_003_007.gif"},
        {"gfx/hero", 1, "gfx/hero_001.gif"},
        {"", -1, ".gif"},
        {"", 0, "_000.gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_name);
        EXPECT_EQ(spritegif::frame_file_name(c.output_name, c.frame_number), c.file_name);
    }
    // The numbered name alone carries no extension.
    EXPECT_EQ(spritegif::numbered_name("hero", 1234), "hero_1234");
}

// Nothing can be escaped inside single quotes, so a quote in the name closes the string, adds \'
// and opens it again: it's.gif becomes 'it', \' and 's.gif' joined.
TEST(QuoteForShell, LeavesPlainNamesAndSingleQuotesTheRest) {
    struct Case {
        const char* name;
        const char* quoted;
    };
    const Case cases[] = {
        {"hero.gif", "hero.gif"},
        {"gfx/hero_000.gif", "gfx/hero_000.gif"},
        {"a-b+c,d:e@f%g.gif", "a-b+c,d:e@f%g.gif"},
        {"my hero.gif", "'my hero.gif'"},
        {"it's.gif", "'it'\\''s.gif'"},
        {"$HOME.gif", "'$HOME.gif'"},
        {"a;b&c|d.gif", "'a;b&c|d.gif'"},
        {"*.gif", "'*.gif'"},
        {"~hero.gif", "'~hero.gif'"},
        {"`x`.gif", "'`x`.gif'"},
        {"a\nb.gif", "'a\nb.gif'"},
        {"h\xC3\xA9ros.gif", "'h\xC3\xA9ros.gif'"},
        {"", "''"},
    };
    for (const Case& c : cases) {
        // Printed as a std::string, the name shows its newline as an escape, which keeps the trace
        // on one line.
        SCOPED_TRACE(testing::PrintToString(std::string{c.name}));
        EXPECT_EQ(spritegif::quote_for_shell(c.name), c.quoted);
    }
}

// The batch interpreter expands percent signs even between double quotes, so quoting alone is not
// enough: 100%.gif has to become "100%%.gif".
TEST(QuoteForBatch, QuotesBlanksAndSyntaxWithPercentDoubled) {
    struct Case {
        const char* name;
        const char* quoted;
    };
    const Case cases[] = {
        {"hero_000.gif", "hero_000.gif"},
        {"gfx/hero.gif", "gfx/hero.gif"},
        {"it's~[1]+{2}.gif", "it's~[1]+{2}.gif"},  // nothing here means anything to the interpreter
        {"my hero.gif", "\"my hero.gif\""},
        {"a&b.gif", "\"a&b.gif\""},
        {"a|b.gif", "\"a|b.gif\""},
        {"a<b>c.gif", "\"a<b>c.gif\""},
        {"a^b.gif", "\"a^b.gif\""},
        {"(a).gif", "\"(a).gif\""},
        {"a,b;c=d.gif", "\"a,b;c=d.gif\""},
        {"100%.gif", "\"100%%.gif\""},
        {"%PATH%.gif", "\"%%PATH%%.gif\""},
        {"wow!.gif", "\"wow!.gif\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(spritegif::batch_quotable(c.name));
        EXPECT_EQ(spritegif::quote_for_batch(c.name), c.quoted);
    }
}

// A double quote would end the quoted part early and a line end would end the command, so such
// names are refused, not escaped. 0x1F and 0x7F are the edges of the control range.
TEST(BatchQuotable, RefusesDoubleQuotesAndControlCharacters) {
    for (const char* name : {"say\"hi", "tab\there", "line\nend", "cr\rhere", "bell\x07", "\x1F",
                             "del\x7F"}) {
        SCOPED_TRACE(testing::PrintToString(name));
        EXPECT_FALSE(spritegif::batch_quotable(name));
    }
    // Bytes from 0x80 up are negative where char is signed, so a plain "less than space" test
    // would wrongly refuse this name.
    EXPECT_TRUE(spritegif::batch_quotable("h\xC3\xA9ros"));
    EXPECT_TRUE(spritegif::batch_quotable(""));
}

TEST(OutputBaseName, IsTheFolderAndTheLastComponentWithoutItsExtension) {
    struct Case {
        const char* image;
        // With nullopt the image's own folder stays; a value replaces it.
        std::optional<std::string_view> output_directory;
        const char* base_name;
    };
    // A leading "." counts as the start of an extension here, unlike in std::filesystem, so
    // "sprites/.cel" leaves only its folder. A "/" is added after the output directory only if it
    // lacks one: "out" and "out/" both give "out/hero".
    const Case cases[] = {
        {"hero.cel", std::nullopt, "hero"},
        {"sprites/hero.sprite", std::nullopt, "sprites/hero"},  // the whole extension, whatever its length
        {"hero", std::nullopt, "hero"},                         // no extension: nothing cut
        {"hero.tar.cl2", std::nullopt, "hero.tar"},             // from the last "." on
        {"sprites/.cel", std::nullopt, "sprites/"},             // the four-character cut of a .cel name
        {"hero.", std::nullopt, "hero"},
        {"v1.2/hero", std::nullopt, "v1.2/hero"},  // a "." of a folder is no extension
        {"sprites/hero.cel", "out", "out/hero"},
        {"sprites/hero.cel", "out/", "out/hero"},
        {"sprites/hero.cel", "/", "/hero"},
        {"sprites/hero.cel", "", "hero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image + std::string{" into "} + std::string{c.output_directory.value_or("its folder")});
        EXPECT_EQ(spritegif::output_base_name(c.image, c.output_directory), c.base_name);
    }
    EXPECT_EQ(spritegif::image_stem("sprites/hero.cel"), "hero");
#ifdef _WIN32
    EXPECT_EQ(spritegif::output_base_name("sprites\\hero.cel", "out"), "out/hero");
    // No slash may follow "D:", since "D:/hero" would name the drive's root instead of its current
    // folder.
    EXPECT_EQ(spritegif::output_base_name("C:hero.cel", "D:"), "D:hero");
    EXPECT_EQ(spritegif::output_base_name("C:hero.cel", "out\\"), "out\\hero");
#else
    // A backslash is part of a name here.
    EXPECT_EQ(spritegif::output_base_name("sprites\\hero.cel", "out"), "out/sprites\\hero");
#endif
}

}  // namespace
