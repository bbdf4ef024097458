// What a hostile environment does to the outputs: a full disk, a file-size limit, and interrupts
// in the middle of a conversion, through the converter and in process.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "drawn_picture.hpp"
#include "support/process_control.hpp"
#include "support/run_spritegif.hpp"
#include "support/sprite_folder.hpp"

namespace {

namespace fs = std::filesystem;
using spritegif::Picture;
using test_support::Bytes;
using test_support::ScratchDirectory;
using Files = std::vector<std::string>;

const Picture gem = spritegif::gem_picture();
const std::string gem_report = test_support::report_line(63, 9, 7);

// 200 x 200 with transparent edges: its stream of 120,000 bytes is more than a pipe holds.
Picture wide_square() {
    constexpr int side = 200;
    Picture picture{side, side, std::vector<std::uint8_t>(side * side, 1)};
    for (int row = 0; row < side; ++row) {
        const auto row_start = static_cast<std::size_t>(row * side);
        picture.pixels[row_start] = 0;
        picture.pixels[row_start + side - 2] = 0;
        picture.pixels[row_start + side - 1] = 0;
    }
    return picture;
}

TEST(ScriptWrites, AFullDiskEndsTheRunWithItsOwnMessage) {
    struct Case {
        const char* type;
        const char* image;
        Bytes sprite;
        std::string reports;
    };
    const Case cases[] = {
        {"cel", "hero.cel", spritegif::cel_file({gem, gem}), gem_report + gem_report},
        {"cow", "hero.cow", spritegif::cow_file({{gem, gem}, {gem}}), gem_report + gem_report},
        {"cl2", "hero.cl2", spritegif::cl2_file({{gem}, {gem}}), gem_report},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const test_support::SpriteFolder folder;
        fs::create_symlink("/dev/full", folder.dir / "hero.bat");

        const auto result = folder.convert(c.type, c.image, c.sprite);

        EXPECT_EQ(result.exit_status, 1);
        // The first animation's lines fail to reach the disk; nothing is converted after that.
        EXPECT_EQ(result.standard_error, c.reports + "can't write batch\n");
    }
}

TEST(ScriptWrites, AFileSizeLimitIsAWriteErrorNotADeath) {
    // The limit of 8 blocks (4,096 bytes, or 8,192 where a block is 1,024) holds the 3,600 bytes
    // of report lines, which go into a file too, but not the 11,900 bytes of the script's lines
    // for a group of 100 frames with a long name. The GIFs stay empty.
    const test_support::ConverterDirectory converter("#!/bin/sh\nexec cat >/dev/null\n");
    const std::string stem = "a_sprite_whose_name_makes_long_lines_abc";
    const ScratchDirectory dir;
    test_support::write_file(dir / "pal", spritegif::distinct_palette());
    test_support::write_file(dir / (stem + ".cow"), spritegif::cow_file({std::vector<Picture>(100, gem)}));

    const auto result = test_support::run_spritegif_through_shell(
        "ulimit -f 8; exec \"$0\" \"$@\"", {"cow", "pal", stem + ".cow"}, dir.path(), converter);

    ASSERT_TRUE(WIFEXITED(result.wait_status)) << "ended by signal " << WTERMSIG(result.wait_status);
    EXPECT_EQ(WEXITSTATUS(result.wait_status), 1);
    EXPECT_TRUE(result.standard_error.ends_with(gem_report + "can't write batch\n"));
    EXPECT_LE(fs::file_size(dir / (stem + ".bat")), 8192u);
}

TEST(OutputFiles, AFifoWithoutAReaderInAnOutputsPlaceFailsAtOnce) {
    struct Case {
        const char* type;
        const char* image;
        Bytes sprite;
        const char* fifo;
        std::string message;
    };
    const Case cases[] = {
        {"cel", "hero.cel", spritegif::cel_file({gem}), "hero.gif",
         gem_report + "can't create ppmtogif -t 0,0,0 > hero.gif\n"},
        {"cow", "hero.cow", spritegif::cow_file({{gem}}), "hero.bat", "can't open batch\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fifo);
        const test_support::SpriteFolder folder;
        ASSERT_EQ(mkfifo((folder.dir / c.fifo).c_str(), 0644), 0);

        const auto result = folder.convert(c.type, c.image, c.sprite);

        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, c.message);
        EXPECT_TRUE(fs::is_fifo(folder.dir / c.fifo));
    }
}

// A converter that copies its stream like the recording one, except on its run number SLOW_RUN
// (from 0): there it writes its pid into $MARKS/slow.pid and sleeps without reading.
const std::string slow_converter = R"(#!/bin/sh
count=$(cat "$MARKS/count" 2>/dev/null || echo 0)
echo $((count + 1)) > "$MARKS/count"
if [ "$count" -eq "$SLOW_RUN" ]; then
    echo $$ > "$MARKS/pid.new"
    mv "$MARKS/pid.new" "$MARKS/slow.pid"
    exec sleep 60
fi
exec cat
)";

bool process_exists(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

TEST(Interrupts, EndTheConverterRemoveTheFrameInProgressAndKeepWholeAnimations) {
    const std::string group_0_lines =
        "gifmerge -0,0,0 -20 -l0 hero_000_000.gif hero_000_001.gif > hero_000.gif\r\n"
        "del hero_000_000.gif\r\n"
        "del hero_000_001.gif\r\n";
    struct Case {
        const char* name;
        int signal_number;
        const char* type;
        const char* image;
        Bytes sprite;
        int slow_run;
        Files files_left;  // besides pal and the image
        const char* script;  // nullptr: no script
    };
    const Bytes two_groups = spritegif::cow_file({{gem, gem}, {gem, gem}});
    const Case cases[] = {
        {"SIGINT in the second group", SIGINT, "cow", "hero.cow", two_groups, 2,
         {"hero.bat", "hero_000_000.gif", "hero_000_001.gif"}, group_0_lines.c_str()},
        {"SIGTERM in the second group", SIGTERM, "cow", "hero.cow", two_groups, 2,
         {"hero.bat", "hero_000_000.gif", "hero_000_001.gif"}, group_0_lines.c_str()},
        {"SIGHUP in the second group", SIGHUP, "cow", "hero.cow", two_groups, 2,
         {"hero.bat", "hero_000_000.gif", "hero_000_001.gif"}, group_0_lines.c_str()},
        {"SIGINT in the first frame of a group", SIGINT, "cl2", "hero.cl2",
         spritegif::cl2_file({{gem}, {gem}}), 0, {"hero.bat"}, ""},
        // The stream does not fit the pipe: the program is stuck writing it when interrupted.
        {"SIGINT while writing a stream", SIGINT, "cel", "hero.cel",
         spritegif::cel_file({wide_square(), wide_square()}), 1, {"hero_000.gif"}, nullptr},
        {"SIGTERM while writing a stream", SIGTERM, "cel", "hero.cel",
         spritegif::cel_file({wide_square(), wide_square()}), 1, {"hero_000.gif"}, nullptr},
    };
    const test_support::ConverterDirectory converter(slow_converter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDirectory dir;
        const ScratchDirectory marks;
        test_support::write_file(dir / "pal", spritegif::distinct_palette());
        test_support::write_file(dir / c.image, c.sprite);
        std::vector<std::string> environment = converter.environment();
        environment.push_back("MARKS=" + marks.path().string());
        environment.push_back("SLOW_RUN=" + std::to_string(c.slow_run));

        const pid_t program = test_support::start_process(
            {test_support::spritegif_binary().string(), c.type, "pal", c.image}, environment, dir.path(),
            marks / "stderr");
        // Wait for the slow converter to be running; a broken program might never get there.
        for (int tries = 0; tries < 3000 && !fs::exists(marks / "slow.pid"); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(marks / "slow.pid")) << test_support::read_text(marks / "stderr");
        const pid_t slow_converter_pid = std::stoi(test_support::read_text(marks / "slow.pid"));

        kill(program, c.signal_number);
        const int status = test_support::wait_for_process(program);

        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << "wait status " << status;
        const bool converter_left_running = process_exists(slow_converter_pid);
        EXPECT_FALSE(converter_left_running);
        if (converter_left_running) kill(slow_converter_pid, SIGKILL);
        Files expected{"pal", c.image};
        expected.insert(expected.end(), c.files_left.begin(), c.files_left.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.files(), expected);
        if (c.script != nullptr) {
            EXPECT_EQ(test_support::read_text(dir / "hero.bat"), c.script);
        }
        for (const std::string& file : c.files_left) {
            if (file.ends_with(".gif")) {
                EXPECT_TRUE(test_support::read_text(dir / file).starts_with("P6\n")) << file;
            }
        }
    }
}

// Side x side pixels of noise in indices 1 to 255 with the edges of wide_square transparent:
// at 300 its GIF is larger than a pipe holds.
Picture noisy_square(int side) {
    Picture picture{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side * side))};
    std::uint32_t state = 12345;
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            state = state * 1103515245u + 12345u;
            const bool edge = column == 0 || column >= side - 2;
            picture.pixels[static_cast<std::size_t>(row * side + column)] =
                edge ? 0 : static_cast<std::uint8_t>(1 + (state >> 16) % 255);
        }
    }
    return picture;
}

const Picture big_noise = noisy_square(300);
const std::string big_noise_report = test_support::report_line(300 * 300, 300, 300);

// The in-process routes, whose files we write ourselves, GIFs and PNGs: a file that fails to be written is
// removed, and the conversion ends with its line.
struct InProcessCase {
    const char* name;
    std::vector<std::string> options;
    const char* type;
    const char* image;
    Bytes sprite;
    const char* failing_gif;
    std::string reports;  // before the failure
    Files files_left;     // besides pal and the image
};

std::vector<InProcessCase> in_process_cases() {
    return {
        {"-i, the second frame", {"-i"}, "cel", "hero.cel", spritegif::cel_file({gem, big_noise, gem}), "hero_001.gif",
         gem_report + big_noise_report, {"hero_000.gif"}},
        {"-i -j 4, the second frame", {"-i", "-j", "4"}, "cel", "hero.cel", spritegif::cel_file({gem, big_noise, gem}),
         "hero_001.gif", gem_report + big_noise_report, {"hero_000.gif"}},
        {"-a, the second animation", {"-a"}, "cow", "hero.cow", spritegif::cow_file({{gem, gem}, {gem, big_noise}, {gem}}),
         "hero_001.gif", gem_report + gem_report + gem_report + big_noise_report, {"hero_000.gif"}},
        {"-f png, the second frame", {"-f", "png"}, "cel", "hero.cel", spritegif::cel_file({gem, big_noise, gem}),
         "hero_001.png", gem_report + big_noise_report, {"hero_000.png"}},
        {"-a -f png -j 4, the second animation", {"-a", "-f", "png", "-j", "4"}, "cow", "hero.cow",
         spritegif::cow_file({{gem, gem}, {gem, big_noise}, {gem}}), "hero_001.png",
         gem_report + gem_report + gem_report + big_noise_report, {"hero_000.png"}},
    };
}

std::vector<std::string> with_options(const InProcessCase& c) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {c.type, "pal", c.image});
    return arguments;
}

Files expected_files(const InProcessCase& c) {
    Files expected{"pal", c.image};
    expected.insert(expected.end(), c.files_left.begin(), c.files_left.end());
    std::sort(expected.begin(), expected.end());
    return expected;
}

TEST(InProcessWrites, AFullDiskRemovesTheGifAndEndsTheConversion) {
    for (const InProcessCase& c : in_process_cases()) {
        SCOPED_TRACE(c.name);
        const ScratchDirectory dir;
        test_support::write_file(dir / "pal", spritegif::distinct_palette());
        test_support::write_file(dir / c.image, c.sprite);
        fs::create_symlink("/dev/full", dir / c.failing_gif);

        const auto result = test_support::run_spritegif(with_options(c), dir.path(), test_support::Converter::none);

        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.standard_error, c.reports + "can't create " + c.failing_gif + ": No space left on device\n");
        // The link is gone as a failed GIF is; what it led to stays.
        EXPECT_EQ(dir.files(), expected_files(c));
        EXPECT_TRUE(fs::exists("/dev/full"));
    }
}

TEST(InProcessWrites, AFileSizeLimitIsAWriteErrorNotADeath) {
    // 8 blocks (4,096 or 8,192 bytes) hold the gem's GIFs and the report lines, which go into a
    // file too, but not the noise's GIF of more than 90,000 bytes.
    const test_support::ConverterDirectory converter("#!/bin/sh\nexit 1\n");
    for (const InProcessCase& c : in_process_cases()) {
        SCOPED_TRACE(c.name);
        const ScratchDirectory dir;
        test_support::write_file(dir / "pal", spritegif::distinct_palette());
        test_support::write_file(dir / c.image, c.sprite);

        const auto result =
            test_support::run_spritegif_through_shell("ulimit -f 8; exec \"$0\" \"$@\"", with_options(c), dir.path(), converter);

        ASSERT_TRUE(WIFEXITED(result.wait_status)) << "ended by signal " << WTERMSIG(result.wait_status);
        EXPECT_EQ(WEXITSTATUS(result.wait_status), 1);
        EXPECT_EQ(result.standard_error, c.reports + "can't create " + c.failing_gif + ": File too large\n");
        EXPECT_EQ(dir.files(), expected_files(c));
    }
}

TEST(Interrupts, RemoveTheGifBeingWrittenInProcess) {
    // The failing GIF's name is a FIFO whose reader never reads: the program is stuck writing
    // the GIF, the FIFO full, when the signal comes.
    const test_support::ConverterDirectory converter("#!/bin/sh\nexit 1\n");
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        for (const InProcessCase& c : in_process_cases()) {
            SCOPED_TRACE(std::string{c.name} + ", signal " + std::to_string(signal_number));
            const ScratchDirectory dir;
            const ScratchDirectory marks;
            test_support::write_file(dir / "pal", spritegif::distinct_palette());
            test_support::write_file(dir / c.image, c.sprite);
            ASSERT_EQ(mkfifo((dir / c.failing_gif).c_str(), 0644), 0);
            const int reader = open((dir / c.failing_gif).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
            const int capacity = fcntl(reader, F_GETPIPE_SZ);
            std::vector<std::string> argv{test_support::spritegif_binary().string()};
            const std::vector<std::string> arguments = with_options(c);
            argv.insert(argv.end(), arguments.begin(), arguments.end());

            const pid_t program = test_support::start_process(argv, converter.environment(), dir.path(), marks / "stderr");
            int waiting = 0;
            for (int tries = 0; tries < 3000 && waiting < capacity; ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ioctl(reader, FIONREAD, &waiting);
            }
            EXPECT_EQ(waiting, capacity) << test_support::read_text(marks / "stderr");
            kill(program, signal_number);
            const int status = test_support::wait_for_process(program);
            close(reader);

            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "wait status " << status;
            EXPECT_EQ(test_support::read_text(marks / "stderr"), c.reports);
            EXPECT_EQ(dir.files(), expected_files(c));
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / c.failing_gif)));
        }
    }
}

// A converter that leaves its pid in $MARKS/pid.<pid> and sleeps without reading.
const std::string blocking_converter = R"(#!/bin/sh
echo $$ > "$MARKS/new.$$"
mv "$MARKS/new.$$" "$MARKS/pid.$$"
exec sleep 60
)";

std::vector<pid_t> pids_left_in(const fs::path& marks) {
    std::vector<pid_t> pids;
    for (const auto& entry : fs::directory_iterator(marks)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("pid.")) pids.push_back(std::stoi(name.substr(4)));
    }
    return pids;
}

// With images converted at once, an interrupt ends every converter, whether we are stuck
// writing its stream (the squares') or waiting for its end (the gem's), and removes every GIF.
TEST(Interrupts, EndEveryConverterOfImagesConvertedAtOnce) {
    const test_support::ConverterDirectory converter(blocking_converter);
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        const ScratchDirectory dir;
        const ScratchDirectory marks;
        test_support::write_file(dir / "pal", spritegif::distinct_palette());
        test_support::write_file(dir / "a.cel", spritegif::cel_file({wide_square()}));
        test_support::write_file(dir / "b.cel", spritegif::cel_file({gem, gem}));
        test_support::write_file(dir / "c.cel", spritegif::cel_file({wide_square(), gem}));
        test_support::write_file(dir / "d.cel", spritegif::cel_file({gem}));
        std::vector<std::string> environment = converter.environment();
        environment.push_back("MARKS=" + marks.path().string());
        const Files inputs = dir.files();

        const pid_t program = test_support::start_process(
            {test_support::spritegif_binary().string(), "-j", "3", "cel", "pal", "a.cel", "b.cel", "c.cel", "d.cel"},
            environment, dir.path(), marks / "stderr");
        for (int tries = 0; tries < 3000 && pids_left_in(marks.path()).size() < 3; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::vector<pid_t> converters = pids_left_in(marks.path());
        ASSERT_EQ(converters.size(), 3u);

        kill(program, signal_number);
        const int status = test_support::wait_for_process(program);

        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "wait status " << status;
        for (const pid_t pid : converters) {
            const bool left_running = process_exists(pid);
            EXPECT_FALSE(left_running) << pid;
            if (left_running) kill(pid, SIGKILL);
        }
        EXPECT_EQ(dir.files(), inputs);
    }
}

// In process: one image is stuck writing its GIF into a FIFO whose reader never reads, the
// images after it are done; the interrupt removes the GIF in progress, keeps the finished ones,
// and the lines held for their turn never come.
TEST(Interrupts, RemoveTheGifInProgressOfImagesConvertedAtOnce) {
    const test_support::ConverterDirectory converter("#!/bin/sh\nexit 1\n");
    for (const char* mode : {"-i", "-a"}) {
        SCOPED_TRACE(mode);
        const ScratchDirectory dir;
        const ScratchDirectory marks;
        test_support::write_file(dir / "pal", spritegif::distinct_palette());
        test_support::write_file(dir / "a.cel", spritegif::cel_file({big_noise}));
        test_support::write_file(dir / "b.cel", spritegif::cel_file({gem}));
        test_support::write_file(dir / "c.cel", spritegif::cel_file({gem}));
        ASSERT_EQ(mkfifo((dir / "a.gif").c_str(), 0644), 0);
        const int reader = open((dir / "a.gif").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const int capacity = fcntl(reader, F_GETPIPE_SZ);

        const pid_t program = test_support::start_process(
            {test_support::spritegif_binary().string(), mode, "-j", "3", "cel", "pal", "a.cel", "b.cel", "c.cel"},
            converter.environment(), dir.path(), marks / "stderr");
        int waiting = 0;
        for (int tries = 0; tries < 3000 && (waiting < capacity || !fs::exists(dir / "b.gif") || !fs::exists(dir / "c.gif"));
             ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ioctl(reader, FIONREAD, &waiting);
        }
        EXPECT_EQ(waiting, capacity) << test_support::read_text(marks / "stderr");
        kill(program, SIGINT);
        const int status = test_support::wait_for_process(program);
        close(reader);

        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "wait status " << status;
        EXPECT_EQ(test_support::read_text(marks / "stderr"), "");
        EXPECT_EQ(dir.files(), (Files{"a.cel", "b.cel", "b.gif", "c.cel", "c.gif", "pal"}));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "a.gif")));
    }
}

// Standard error a pipe whose reader has stopped reading: the lines of images converted at once
// wait to be written, and an interrupt still ends the run at once.
TEST(Interrupts, EndImagesConvertedAtOnceWhileStandardErrorIsStalled) {
    const ScratchDirectory dir;
    const ScratchDirectory marks;
    test_support::write_file(dir / "pal", spritegif::distinct_palette());
    // 63 bytes a frame, and far more report lines than a pipe holds.
    for (const char* image : {"a.cel", "b.cel"})
        test_support::write_file(dir / image, spritegif::cel_file(std::vector<Picture>(3000, gem)));
    ASSERT_EQ(mkfifo((marks / "stderr").c_str(), 0644), 0);
    const int reader = open((marks / "stderr").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int capacity = fcntl(reader, F_GETPIPE_SZ);
    const test_support::ConverterDirectory converter("#!/bin/sh\nexit 1\n");

    const pid_t program = test_support::start_process(
        {test_support::spritegif_binary().string(), "-a", "-j", "2", "-o", marks.path().string(), "cel", "pal", "a.cel",
         "b.cel"},
        converter.environment(), dir.path(), marks / "stderr");
    // A line goes into the pipe whole, or waits, and the pipe keeps its bytes in pages: full is
    // within a page of its capacity.
    constexpr int page = 4096;
    int waiting = 0;
    for (int tries = 0; tries < 3000 && waiting <= capacity - page; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ioctl(reader, FIONREAD, &waiting);
    }
    EXPECT_GT(waiting, capacity - page);
    kill(program, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int tries = 0; tries < 1000 && !ended; ++tries) {
        ended = waitpid(program, &status, WNOHANG) == program;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        kill(program, SIGKILL);
        test_support::wait_for_process(program);
    }
    close(reader);

    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
}

}  // namespace
