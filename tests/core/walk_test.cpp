// The walk in process, over sprite files made in memory: the order of a consumer's calls, where
// the walk ends, and the values of its failures.

#include "core/walk.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/byte_source.hpp"
#include "core/failure.hpp"
#include "core/sprite_stream.hpp"
#include "drawn_picture.hpp"

namespace {

using spritegif::Bytes;
using spritegif::draw;
using spritegif::Layout;
using spritegif::Picture;
using spritegif::WalkStep;
using Events = std::vector<std::string>;

// Every call as a line; the consumer stops the walk at the call whose line is stop_at.
class RecordingSink : public spritegif::FrameSink {
public:
    // Only an event equal to the whole of stop_at stops the walk, so it must be spelled as
    // record() gets it, as in "frame 0 0 6x3".
    explicit RecordingSink(std::string stop_at) : stop_at_(std::move(stop_at)) {}

    WalkStep begin_file(Layout) override { return record("begin_file"); }
    WalkStep begin_group(std::int32_t group, std::int32_t frame_count) override {
        return record("begin_group " + std::to_string(group) + " " + std::to_string(frame_count));
    }
    // The suffix is part of the line, so a stop_at meant for a frame that reaches past the end
    // would have to carry it too.
    WalkStep frame(std::int32_t group, std::int32_t index, const spritegif::DecodedFrame& frame) override {
        return record("frame " + std::to_string(group) + " " + std::to_string(index) + " " +
                      std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                      (frame.reaches_past_end ? " past the end" : ""));
    }
    WalkStep end_group(std::int32_t group, std::int32_t frame_count) override {
        return record("end_group " + std::to_string(group) + " " + std::to_string(frame_count));
    }
    // This call returns nothing and so cannot stop the walk. It goes straight into events, without
    // the comparison in record().
    void end_file() override { events.push_back("end_file"); }

    // Public because walk_events adds the line of a failure behind the calls and then returns the
    // whole list.
    Events events;

private:
    WalkStep record(std::string event) {
        // Compared before the push, since the move on the next line leaves event with no value to
        // rely on. The call that stops the walk is therefore recorded too.
        const bool stop = event == stop_at_;
        events.push_back(std::move(event));
        return stop ? WalkStep::stop : WalkStep::go_on;
    }

    std::string stop_at_;
};

// The switch has no default, so compilers that warn about unhandled enumerators can point out a
// new DecodeError. A value without a case gives "?", which then shows up in the failure line of a
// test.
const char* error_name(spritegif::DecodeError error) {
    switch (error) {
        case spritegif::DecodeError::frame_too_big: return "frame_too_big";
        case spritegif::DecodeError::no_segs: return "no_segs";
        case spritegif::DecodeError::no_widths: return "no_widths";
        case spritegif::DecodeError::no_breaks: return "no_breaks";
        case spritegif::DecodeError::no_width: return "no_width";
        case spritegif::DecodeError::bad_count: return "bad_count";
        case spritegif::DecodeError::width_zero: return "width_zero";
        case spritegif::DecodeError::width_over_limit: return "width_over_limit";
        case spritegif::DecodeError::width_over_length: return "width_over_length";
    }
    return "?";
}

// Which of the two walks walk_events runs. A walk of directories takes neither frame buffers nor
// given widths, so there the given argument has no effect.
enum class Pass { frames, directories };

// The calls of a walk over the bytes, and its failure, if any, as a last line.
Events walk_events(Layout layout, const Bytes& bytes, const std::string& stop_at = "",
                   spritegif::GivenWidths given = {}, Pass pass = Pass::frames) {
    // Declared before the stream that reads from it, so that it is destroyed after it.
    spritegif::MemorySource source{bytes};
    const auto stream = std::make_unique<spritegif::SpriteStream>(source);
    const auto buffers = spritegif::FrameBuffers::allocate();
    // Outside the try block, so that the calls made before a failure are still there when the
    // handler adds its line.
    RecordingSink sink{stop_at};
    try {
        if (pass == Pass::frames)
            spritegif::walk_frames(layout, *stream, *buffers, sink, given);
        else
            spritegif::walk_directories(layout, *stream, sink);
    } catch (const spritegif::DecodeFailure& failure) {
        // Every value of the failure is written, also those that do not apply to its kind, so the
        // expected lines pin these as well: a bad count belongs to no frame and reads "frame -1
        // width 0 length 0 limit 0".
        sink.events.push_back(std::string{"fails "} + error_name(failure.error) + " group " +
                              std::to_string(failure.group) + " frame " + std::to_string(failure.frame) + " width " +
                              std::to_string(failure.width) + " length " + std::to_string(failure.length) + " limit " +
                              std::to_string(failure.limit));
    }
    return sink.events;
}

Bytes joined(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Each value takes four bytes, so words({0, 0}) is a whole directory of no frames: its count, then
// its end word.
Bytes words(const std::vector<std::uint32_t>& values) {
    Bytes bytes;
    for (const std::uint32_t value : values) spritegif::append_u32(bytes, value);
    return bytes;
}

// The cow files joined by hand below begin with it, which puts the directory of group 0 at
// grouped_file_header_size.
const Bytes file_header(spritegif::grouped_file_header_size, spritegif::file_header_filler);
// Rows that begin and end transparent: every row end is a CEL break.
const Picture cel_six_by_three = draw({".####.", ".#..#.", ".####."});
// 15 places, whose only CL2 candidate width is 5.
const Picture cl2_five_by_three = draw({"#...#", "#...#", "#####"});

// A cow group of two frames, then one of no frames whose end word is 0, then bytes that would
// be a third group: the walk ends at the end word that does not move forward.
Bytes cow_with_end_word_zero() {
    const Bytes runs = spritegif::encode_cel_runs(cel_six_by_three);
    // The last directory is there to be missed: a walk that went on past the end word would record
    // a begin_group 2 and break the expected list.
    return joined({file_header, spritegif::frame_directory_with_frames({runs, runs}, true), words({0, 0}),
                   spritegif::frame_directory_with_frames({runs}, false)});
}

// Two cl2 groups of one frame; the count of group 1, which lies behind group 0's directory of
// one frame, is given.
Bytes cl2_with_group_1_count(std::uint32_t count) {
    Bytes file = spritegif::cl2_file({{cl2_five_by_three}, {cl2_five_by_three}});
    // A directory of one frame is three words, its count and two offsets, so group 1's count lies
    // 12 bytes behind the file header. It is overwritten in place and the file keeps its size: a
    // count of 1000 would need a directory of 4 + 4 * 1001 = 4008 bytes, far more than these two
    // small frames make.
    spritegif::put_u32(file, spritegif::grouped_file_header_size + 12, count);
    return file;
}

// Group 1's frame 0 has runs that give no break.
Bytes cow_with_broken_second_group() {
    const Bytes runs = spritegif::encode_cel_runs(cel_six_by_three);
    // The runs 0x03, 1, 1, 1 are a single literal run of three pixels, with no second run to make
    // a break with. Group 0 can be decoded, so the failure has to carry group 1 and not merely a
    // first group's 0.
    return joined({file_header, spritegif::frame_directory_with_frames({runs}, false),
                   spritegif::frame_directory_with_frames({{0x03, 1, 1, 1}}, false)});
}

TEST(WalkFrames, CallsTheConsumerInOrderAndEndsWhereTheFileSays) {
    struct Case {
        const char* name;
        Layout layout;
        Bytes file;
        // The line of the call at which the consumer answers stop.
        std::string stop_at;
        Events events;
    };
    // Two endings must be told apart here. A walk that the consumer stops still calls end_file,
    // but leaves out the end_group of a group it was in; a walk that fails makes no further call,
    // so the failure line comes last.
    const Case cases[] = {
        {"cow end word 0",
         Layout::cow,
         cow_with_end_word_zero(),
         "",
         {"begin_file", "begin_group 0 2", "frame 0 0 6x3", "frame 0 1 6x3", "end_group 0 2", "begin_group 1 0",
          "end_group 1 0", "end_file"}},
        {"cl2 last group reaching the end of the file",
         Layout::cl2,
         spritegif::cl2_file({{cl2_five_by_three, cl2_five_by_three}, {cl2_five_by_three}}),
         "",
         {"begin_file", "begin_group 0 2", "frame 0 0 5x3", "frame 0 1 5x3", "end_group 0 2", "begin_group 1 1",
          "frame 1 0 5x3", "end_group 1 1", "end_file"}},
        {"cl2 bad count, before its group begins",
         Layout::cl2,
         cl2_with_group_1_count(1000),
         "",
         {"begin_file", "begin_group 0 1", "frame 0 0 5x3", "end_group 0 1",
          "fails bad_count group 1 frame -1 width 0 length 0 limit 0"}},
        {"a frame's failure names its group and frame",
         Layout::cow,
         cow_with_broken_second_group(),
         "",
         {"begin_file", "begin_group 0 1", "frame 0 0 6x3", "end_group 0 1", "begin_group 1 1",
          "fails no_breaks group 1 frame 0 width 0 length 0 limit 0"}},
        {"a cl2 file cut in its last frame",
         Layout::cl2,
         [] {
             Bytes file = spritegif::cl2_file({{cl2_five_by_three, cl2_five_by_three}});
             // Without its last byte the last frame's runs end too early. The frame is still
             // handed over at 5x3, marked as past the end, and the walk closes its group and file
             // as usual.
             file.pop_back();
             return file;
         }(),
         "",
         {"begin_file", "begin_group 0 2", "frame 0 0 5x3", "frame 0 1 5x3 past the end", "end_group 0 2", "end_file"}},
        {"stopped at a frame",
         Layout::cow,
         cow_with_end_word_zero(),
         "frame 0 0 6x3",
         {"begin_file", "begin_group 0 2", "frame 0 0 6x3", "end_file"}},
        {"stopped at a group's end",
         Layout::cl2,
         spritegif::cl2_file({{cl2_five_by_three}, {cl2_five_by_three}}),
         "end_group 0 1",
         {"begin_file", "begin_group 0 1", "frame 0 0 5x3", "end_group 0 1", "end_file"}},
        {"stopped before anything is read", Layout::cel, {}, "begin_file", {"begin_file", "end_file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk_events(c.layout, c.file, c.stop_at), c.events);
    }
}

// A given width is checked against the frame and against the widest that the caller allows.
TEST(WalkFrames, GivenWidthsFailWithTheirValues) {
    // Each frame has 6 * 3 = 18 places. The widths below are chosen around that number, and a
    // height follows from it: width 3 gives 18 / 3 = 6 rows.
    const Bytes cel = spritegif::cel_file({cel_six_by_three, cel_six_by_three});
    // One width for two frames: the first case expects it to hold for both.
    const std::uint64_t widths[] = {3};
    // One more than the 18 places of a frame.
    const std::uint64_t too_wide[] = {19};
    const std::uint64_t zero[] = {0};
    // Cut to 32 bits this would be 1215752191, so the expected message shows that the full value
    // is kept up to the failure.
    const std::uint64_t past_32_bits[] = {99999999999};
    struct Case {
        const char* name;
        spritegif::GivenWidths given;
        Events events;
    };
    // A failure fills in only the values it is about, and the others stay 0: over the limit there
    // is no length, over the length no limit. The fourth width is beyond both 65535 and the 18
    // places and is reported against the limit, so that check comes first.
    const Case cases[] = {
        {"taken",
         {widths, 18},
         {"begin_file", "begin_group 0 2", "frame 0 0 3x6", "frame 0 1 3x6", "end_group 0 2", "end_file"}},
        {"over the limit",
         {widths, 2},
         {"begin_file", "begin_group 0 2", "fails width_over_limit group 0 frame 0 width 3 length 0 limit 2"}},
        {"over the length",
         {too_wide},
         {"begin_file", "begin_group 0 2", "fails width_over_length group 0 frame 0 width 19 length 18 limit 0"}},
        {"past 32 bits, said as given",
         {past_32_bits, 65535},
         {"begin_file", "begin_group 0 2",
          "fails width_over_limit group 0 frame 0 width 99999999999 length 0 limit 65535"}},
        {"zero",
         {zero, 18},
         {"begin_file", "begin_group 0 2", "fails width_zero group 0 frame 0 width 0 length 0 limit 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk_events(Layout::cel, cel, "", c.given), c.events);
    }
}

// The directory pass finds the groups that the walk of frames finds, and decodes nothing, so
// that a frame that fails does not end it.
TEST(WalkDirectories, FindsTheGroupsOfTheWalkWithoutAFrame) {
    struct Case {
        const char* name;
        Layout layout;
        Bytes file;
        Events events;
    };
    // The first three lists are those of the walk of frames without their frame lines. A bad count
    // still fails, as it stands in a directory. With the broken frame, group 1 now begins and
    // ends, where the walk of frames fails inside it.
    const Case cases[] = {
        {"cel", Layout::cel, spritegif::cel_file({cel_six_by_three, cel_six_by_three}),
         {"begin_file", "begin_group 0 2", "end_group 0 2", "end_file"}},
        {"cow end word 0", Layout::cow, cow_with_end_word_zero(),
         {"begin_file", "begin_group 0 2", "end_group 0 2", "begin_group 1 0", "end_group 1 0", "end_file"}},
        {"cl2 last group reaching the end of the file", Layout::cl2,
         spritegif::cl2_file({{cl2_five_by_three, cl2_five_by_three}, {cl2_five_by_three}}),
         {"begin_file", "begin_group 0 2", "end_group 0 2", "begin_group 1 1", "end_group 1 1", "end_file"}},
        {"cl2 bad count", Layout::cl2, cl2_with_group_1_count(1000),
         {"begin_file", "begin_group 0 1", "end_group 0 1", "fails bad_count group 1 frame -1 width 0 length 0 limit 0"}},
        {"a frame that fails", Layout::cow, cow_with_broken_second_group(),
         {"begin_file", "begin_group 0 1", "end_group 0 1", "begin_group 1 1", "end_group 1 1", "end_file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty stop_at and widths are the defaults, written out only to reach the last
        // parameter.
        EXPECT_EQ(walk_events(c.layout, c.file, "", {}, Pass::directories), c.events);
    }
}

}  // namespace
