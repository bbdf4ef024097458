// What a careless or hostile user can hand the program: special files as the image, paths whose
// outputs would land elsewhere or on the inputs, names that no batch quoting makes safe, and
// closed standard descriptors.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "support/process_control.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::ScratchDirectory;
using Files = std::vector<std::string>;

// Shared by the helpers and expectations below, so a change to the picture must be carried into
// gem_report as well.
const spritegif::Picture gem = spritegif::gem_picture();
// The line that standard error gets for one gem frame, where 63 is 9 times 7. Tests repeat it once
// per frame, so the number of copies in an expected message tells how far the run got before it
// stopped.
const std::string gem_report = test_support::report_line(63, 9, 7);

Bytes one_gem_cel() { return spritegif::cel_file({gem}); }
Bytes two_gem_cel() { return spritegif::cel_file({gem, gem}); }
// Two groups of unequal size make the group number and the frame number show apart in output names
// such as hero_000_001.gif.
Bytes two_group_cow() { return spritegif::cow_file({{gem, gem}, {gem}}); }
Bytes two_group_cl2() { return spritegif::cl2_file({{gem, gem}, {gem}}); }

// Vectors compare element by element, so an expected list put together in case order has to be
// sorted before it can match a directory listing. The parameter is a copy, which leaves the
// caller's list as it was.
Files sorted(Files files) {
    std::sort(files.begin(), files.end());
    return files;
}

// Every name in the directory and below it that is not a directory, links as themselves.
Files names_in(const ScratchDirectory& dir) {
    Files names;
    // The iterator does not descend into symbolic links to directories. Paths are cut down to the
    // part below the directory, so the result can be compared with plain names such as "hero.gif".
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        if (!entry.is_directory()) names.push_back(entry.path().lexically_relative(dir.path()).string());
    return sorted(names);
}

// A descriptor held open on a FIFO for reading and writing: the FIFO has a writer, and what was
// written waits in it.
class FifoWriter {
public:
    // Opening for reading as well gives the FIFO a reader from the start, so neither the open nor
    // the write depends on another process. O_NONBLOCK makes a write larger than the FIFO can hold
    // fail or fall short instead of hanging the test.
    FifoWriter(const fs::path& fifo, const Bytes& bytes) : descriptor_(open(fifo.c_str(), O_RDWR | O_NONBLOCK)) {
        // A short write counts as failure too, since the program would otherwise be given a
        // truncated file and the test would check something else.
        if (descriptor_ < 0 || write(descriptor_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("cannot write into " + fifo.string());
    }
    // Once the last descriptor on a FIFO is closed, unread bytes are gone. The object must
    // therefore outlive the run that is meant to find them.
    ~FifoWriter() { close(descriptor_); }
    // A copy would close the same descriptor a second time.
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

private:
    int descriptor_;
};

// A listening Unix socket bound to a name in the file system.
class BoundSocket {
public:
    explicit BoundSocket(const fs::path& name) : descriptor_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        // Zeroing the whole structure first leaves no stray bytes after the name, which matters
        // because bind is given the full size of the structure.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The test is >= because strcpy also writes a terminating zero: a name exactly as long as
        // sun_path would run one byte past it.
        if (name.string().size() >= sizeof address.sun_path) throw std::runtime_error("socket name too long");
        std::strcpy(address.sun_path, name.c_str());
        // It is bind that creates the socket's name in the file system.
        if (bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind " + name.string());
    }
    // Closing the socket does not remove its name, which stays in the directory until it is
    // deleted there.
    ~BoundSocket() { close(descriptor_); }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

private:
    int descriptor_;
};

// The master side of a new pseudo-terminal; its slave is a terminal device by name.
class PseudoTerminal {
public:
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
        // The slave can be opened only after both grantpt and unlockpt have succeeded, so all
        // three steps are checked before the name is handed out.
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
    }
    // The slave is usable only while the master is open, so the object has to live as long as
    // anything refers to slave_name().
    ~PseudoTerminal() { close(master_); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    // ptsname returns a pointer to storage that a later call may overwrite; the string returned
    // here is a copy.
    std::string slave_name() const { return ptsname(master_); }

private:
    int master_;
};

// Each case puts something other than a regular file where the image is expected and runs the cow
// conversion on it. One and the same message must come back in all cases, with no output made.
TEST(ImageFile, AnythingButARegularFileIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        // Makes what stands at dir/hero.cow; whatever it returns stays alive during the run.
        std::function<std::shared_ptr<void>(const fs::path&)> make_image;
        // Resolved against the scratch directory in which the program runs, except for the
        // absolute /dev/stdin.
        const char* image_argument;
    };
    // Builds a maker for a given device. The inner lambda keeps only the pointer, which is enough
    // because the callers pass string literals. A link needs nothing kept alive, hence the empty
    // pointer.
    const auto link_to = [](const char* device) {
        return [device](const fs::path& image) {
            fs::create_symlink(device, image);
            return std::shared_ptr<void>{};
        };
    };
    const Case cases[] = {
        // Opening a FIFO without a writer must not wait for one.
        {"FIFO without a writer",
         [](const fs::path& image) {
             if (mkfifo(image.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
             return std::shared_ptr<void>{};
         },
         "hero.cow"},
        {"FIFO with a writer holding a whole sprite file",
         [](const fs::path& image) {
             if (mkfifo(image.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
             // The bytes waiting in the FIFO are a complete cow file, so a refusal here has to
             // come from the kind of file and not from missing or bad content. The
             // shared_ptr<void> still runs the FifoWriter destructor, as it remembers the type it
             // was made with.
             return std::shared_ptr<void>{std::make_shared<FifoWriter>(image, two_group_cow())};
         },
         "hero.cow"},
        {"link to /dev/zero", link_to("/dev/zero"), "hero.cow"},
        {"link to /dev/urandom", link_to("/dev/urandom"), "hero.cow"},
        {"link to /dev/null", link_to("/dev/null"), "hero.cow"},
        {"socket",
         [](const fs::path& image) { return std::shared_ptr<void>{std::make_shared<BoundSocket>(image)}; },
         "hero.cow"},
        {"link to a terminal",
         [](const fs::path& image) {
             // The terminal must exist before the link, since its slave name is known only then.
             // Returning it keeps the master open during the run.
             auto terminal = std::make_shared<PseudoTerminal>();
             fs::create_symlink(terminal->slave_name(), image);
             return std::shared_ptr<void>{terminal};
         },
         "hero.cow"},
        // Standard input is /dev/null here; its base name would put the script into /dev.
        {"/dev/stdin", [](const fs::path&) { return std::shared_ptr<void>{}; }, "/dev/stdin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDirectory dir;
        test_support::write_file(dir / "pal", spritegif::distinct_palette());
        // Declared after dir and therefore destroyed before it, so descriptors are closed before
        // the directory object goes.
        const auto keep_alive = c.make_image(dir / "hero.cow");

        const auto result = test_support::run_spritegif({"cow", "pal", c.image_argument}, dir.path());

        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, "can't open image\n");
        // Only pal is expected although something still stands at hero.cow in most cases; the
        // check relies on files() passing over names that are not regular files.
        EXPECT_EQ(dir.files(), Files{"pal"});
        // Taking four characters off "/dev/stdin" leaves "/dev/s", so this is where the script of
        // that case would go.
        EXPECT_FALSE(fs::exists("/dev/s.bat"));
        // With an error code the removal does not throw when it is not permitted.
        std::error_code ignored;
        fs::remove("/dev/s.bat", ignored);  // should an old build have written it
    }
}

// The palette, unlike the image, need not be a regular file.
TEST(PaletteFile, AFifoWithAWriterStillServes) {
    const ScratchDirectory dir;
    const Bytes palette = spritegif::distinct_palette();
    test_support::write_file(dir / "hero.cel", one_gem_cel());
    ASSERT_EQ(mkfifo((dir / "pal").c_str(), 0644), 0);
    // The writer stays open through the run, so the program never meets an end of file on the
    // palette. It has to be content with the 768 bytes waiting there, because a blocking read for
    // more would not return.
    const FifoWriter writer(dir / "pal", palette);

    const auto result = test_support::run_spritegif({"cel", "pal", "hero.cel"}, dir.path());

    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, gem_report);
    const Bytes gif = test_support::read_file(dir / "hero.gif");
    // The expected content is the PPM picture itself, so this checks the pixels and colours handed
    // to the converter and not a GIF encoding.
    EXPECT_EQ(gif, test_support::ppm_of(gem.width, gem.height, gem.pixels, palette));
}

// Four characters come off the end of the path, but only from its last component. In "sub/ab" just
// "ab" can go, which leaves "sub/"; a plain cut of four would give "su" and put the outputs beside
// the directory instead of in it.
TEST(BaseName, TheCutNeverReachesPastTheLastSlash) {
    struct Case {
        const char* image;
        const char* base;
    };
    const Case cases[] = {
        {"sub/ab", "sub/"},
        {"sprites/x.c", "sprites/"},
        {"a/bcd", "a/"},
        {"a/b/c", "a/b/"},
        {"a/bcdef", "a/b"},  // a last component of four or more characters loses four
        {"gfx/hero.cel", "gfx/hero"},
        {"hero", ""},
        {"sprite", "sp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const test_support::SpriteFolder folder;
        // For a bare name such as "hero" the parent is the scratch directory itself, and creating
        // a directory that exists does nothing.
        fs::create_directories((folder.dir / c.image).parent_path());

        const auto result = folder.convert("cel", c.image, two_gem_cel());

        const std::string base = c.base;
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.standard_error, gem_report + gem_report);
        // An empty base is allowed: "hero" gives _000.gif, _001.gif and .bat.
        EXPECT_EQ(folder.dir.files(), sorted({"pal", c.image, base + "_000.gif", base + "_001.gif", base + ".bat"}));
        // Only the start of the script is pinned down: the merge command with both frames, and its
        // line ending of carriage return and line feed.
        EXPECT_TRUE(folder.text(base + ".bat")
                        .starts_with("gifmerge -0,0,0 -20 -l0 " + base + "_000.gif " + base + "_001.gif > " + base +
                                     ".gif\r\n"));
    }
}

// An output name can meet an input directly, through a hard link or through a symbolic link. In
// each case the run must stop at that output, keep what it made earlier and leave the inputs byte
// for byte as they were.
TEST(InputFiles, NoOutputIsMadeOverTheImageOrThePalette) {
    struct Case {
        const char* name;
        std::map<std::string, Bytes> inputs;                  // written before the run
        // Links are made in the order listed, after all inputs.
        std::vector<std::pair<std::string, std::string>> links;  // name and target
        bool hard_links;                                         // else symbolic
        std::vector<std::string> arguments;
        std::string message;
        Files outputs;  // files made besides the inputs and links
    };
    const Bytes palette = spritegif::distinct_palette();
    // A GIF that cannot be made is reported with the whole converter command, so the messages
    // below end with the output name.
    const std::string cant_create = "can't create ppmtogif -t 0,0,0 > ";
    // The expectations show the order of work. For cow and cl2 the script is opened before the
    // first frame, so a clash there comes without a report line, while a clash on a GIF leaves
    // hero.bat behind. For cel the script comes after the frames, so both GIFs exist by the time
    // hero.bat is refused.
    const Case cases[] = {
        {"script named as the image", {{"pal", palette}, {"gems.bat", two_group_cow()}}, {}, false,
         {"cow", "pal", "gems.bat"}, "can't open batch\n", {}},
        {"script named as the image of a cel file", {{"pal", palette}, {"hero.bat", two_gem_cel()}}, {}, false,
         {"cel", "pal", "hero.bat"}, gem_report + gem_report + "can't open batch\n", {"hero_000.gif", "hero_001.gif"}},
        {"GIF named as the image", {{"pal", palette}, {"hero.gif", one_gem_cel()}}, {}, false,
         {"cel", "pal", "hero.gif"}, gem_report + cant_create + "hero.gif\n", {}},
        {"GIF named as the palette", {{"hero_000.gif", palette}, {"hero.cel", two_gem_cel()}}, {}, false,
         {"cel", "hero_000.gif", "hero.cel"}, gem_report + cant_create + "hero_000.gif\n", {}},
        {"later GIF named as the palette", {{"hero_001.gif", palette}, {"hero.cel", two_gem_cel()}}, {}, false,
         {"cel", "hero_001.gif", "hero.cel"}, gem_report + gem_report + cant_create + "hero_001.gif\n",
         {"hero_000.gif"}},
        {"script named as the palette", {{"hero.bat", palette}, {"hero.cel", two_gem_cel()}}, {}, false,
         {"cel", "hero.bat", "hero.cel"}, gem_report + gem_report + "can't open batch\n",
         {"hero_000.gif", "hero_001.gif"}},
        {"script a hard link of the palette", {{"pal", palette}, {"hero.cow", two_group_cow()}}, {{"hero.bat", "pal"}},
         true, {"cow", "pal", "hero.cow"}, "can't open batch\n", {}},
        {"GIF a hard link of the image", {{"pal", palette}, {"hero.cl2", two_group_cl2()}},
         {{"hero_000_001.gif", "hero.cl2"}}, true, {"cl2", "pal", "hero.cl2"},
         gem_report + gem_report + cant_create + "hero_000_001.gif\n", {"hero.bat", "hero_000_000.gif"}},
        {"GIF a symbolic link to the image", {{"pal", palette}, {"hero.cel", one_gem_cel()}}, {{"hero.gif", "hero.cel"}},
         false, {"cel", "pal", "hero.cel"}, gem_report + cant_create + "hero.gif\n", {}},
        {"GIF a symbolic link to the palette", {{"pal", palette}, {"hero.cow", two_group_cow()}},
         {{"hero_000_000.gif", "pal"}}, false, {"cow", "pal", "hero.cow"}, gem_report + cant_create + "hero_000_000.gif\n",
         {"hero.bat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDirectory dir;
        Files expected_files;
        for (const auto& [name, bytes] : c.inputs) {
            test_support::write_file(dir / name, bytes);
            expected_files.push_back(name);
        }
        for (const auto& [name, target] : c.links) {
            // A hard link needs an existing target, which is why the inputs are written first. The
            // symbolic link gets the bare target name because it is resolved from the directory
            // that holds the link.
            if (c.hard_links)
                fs::create_hard_link(dir / target, dir / name);
            else
                fs::create_symlink(target, dir / name);
            expected_files.push_back(name);
        }
        expected_files.insert(expected_files.end(), c.outputs.begin(), c.outputs.end());

        const auto result = test_support::run_spritegif(c.arguments, dir.path());

        EXPECT_EQ(result.exit_status, 1);
        // A frame's report line precedes the attempt to create its GIF, so the message holds one
        // line more than the number of GIFs made when a GIF is what clashes.
        EXPECT_EQ(result.standard_error, c.message);
        // names_in lists links under their own names, so a link that the run had removed would be
        // noticed.
        EXPECT_EQ(names_in(dir), sorted(expected_files));
        // An output opened through a link would change the file behind it, so the contents are
        // compared under the original names.
        for (const auto& [name, bytes] : c.inputs) EXPECT_EQ(test_support::read_file(dir / name), bytes) << name;
    }
}

// The base name goes into the script's commands, where a wildcard or a leading dash would change
// their meaning. Without any report line in the message, the refusal is known to come before the
// first frame.
TEST(ScriptNames, WildcardsAndALeadingDashAreRefusedBeforeAnyFrame) {
    struct Case {
        const char* type;
        const char* image;
    };
    const Case cases[] = {
        {"cow", "*.cow"},       // del *_000.gif would delete every such file
        {"cow", "he?o.cow"},
        {"cl2", "gfx*/hero.cl2"},
        {"cow", "-hero.cow"},   // gifmerge would read -hero_000_000.gif as an option
        {"cl2", "-.cl2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const test_support::SpriteFolder folder;
        // The star in "gfx*" is an ordinary character to the file system here, so a directory of
        // that very name is made.
        fs::create_directories((folder.dir / c.image).parent_path());

        // The content has to fit the keyword, so that nothing but the name can cause the refusal.
        // The string_view makes == compare the text; two const char pointers would be compared as
        // addresses.
        const auto result =
            folder.convert(c.type, c.image, std::string_view{c.type} == "cow" ? two_group_cow() : two_group_cl2());

        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, "can't quote name for batch\n");
        EXPECT_EQ(folder.dir.files(), sorted({"pal", c.image}));
    }
}

// A dash matters only as the very first character of the name in the command. "sub/-hero" begins
// with "sub", so gifmerge cannot take it for an option.
TEST(ScriptNames, ADashInsideTheNameOrStartingALaterComponentStays) {
    for (const char* image : {"my-hero.cow", "sub/-hero.cow", "hero-.cow"}) {
        SCOPED_TRACE(image);
        const test_support::SpriteFolder folder;
        fs::create_directories((folder.dir / image).parent_path());

        const auto result = folder.convert("cow", image, two_group_cow());

        // Plain removal of four characters is enough here, as the last component of each name is
        // longer than that.
        const std::string base = std::string{image}.substr(0, std::string_view{image}.size() - 4);
        EXPECT_EQ(result.exit_status, 0);
        // The merge line covers the two frames of the first group and writes the group's own GIF,
        // named with the group number alone.
        EXPECT_TRUE(folder.text(base + ".bat")
                        .starts_with("gifmerge -0,0,0 -20 -l0 " + base + "_000_000.gif " + base + "_000_001.gif > " +
                                     base + "_000.gif\r\n"));
    }
}

// POSIX gives a newly opened file the lowest free descriptor. With descriptor 1 or 2 closed at the
// start, an output file could get that number and then take in report lines meant for standard
// error. Each run is compared with one that had all three open.
TEST(StandardDescriptors, ClosedOnesNeverReceiveOutputsOrReportLines) {
    // This converter copies its input to its output, so the files made hold exactly what the
    // program sent.
    const test_support::ConverterDirectory converter("#!/bin/sh\nexec cat\n");
    const std::vector<std::string> arguments{"cow", "pal", "gems.cow"};
    const auto inputs_in = [](const ScratchDirectory& dir) {
        test_support::write_file(dir / "pal", spritegif::distinct_palette());
        test_support::write_file(dir / "gems.cow", two_group_cow());
    };
    const ScratchDirectory reference;
    inputs_in(reference);
    // The script runs the program as $0 with its arguments, and exec puts it in the shell's place,
    // so the wait status is the program's own. Redirections can simply be added at the end.
    const auto reference_run = test_support::run_spritegif_through_shell("exec \"$0\" \"$@\"", arguments,
                                                                         reference.path(), converter);
    ASSERT_EQ(reference_run.wait_status, 0);
    const Files reference_files = reference.files();

    for (const char* closing : {"<&-", ">&-", "2>&-", ">&- 2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        const ScratchDirectory dir;
        inputs_in(dir);

        const auto result = test_support::run_spritegif_through_shell(std::string{"exec \"$0\" \"$@\" "} + closing,
                                                                      arguments, dir.path(), converter);

        EXPECT_TRUE(WIFEXITED(result.wait_status) && WEXITSTATUS(result.wait_status) == 0);
        // This stops the test on a mismatch, because the loop below reads every reference file
        // from this directory as well.
        ASSERT_EQ(dir.files(), reference_files);
        for (const std::string& file : reference_files)
            EXPECT_EQ(test_support::read_file(dir / file), test_support::read_file(reference / file)) << file;
        // The search includes the 2, since ">&-" alone closes standard output and leaves standard
        // error open.
        const bool standard_error_open = std::string_view{closing}.find("2>&-") == std::string_view::npos;
        EXPECT_EQ(result.standard_error, standard_error_open ? reference_run.standard_error : "");
    }
}

}  // namespace
