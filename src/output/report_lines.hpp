#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace spritegif {

// The lines of a run on standard error, report lines and failure messages alike, each written
// whole. A run of several images puts the image's name and ": " before each line. While a
// progress line stands at the bottom of the terminal, a line clears it first and the next frame
// written draws it again, so that a converter's own messages, which reach the terminal without
// us, start on a line of their own.
//
// An image converted beside others writes into HeldLines instead, which are written in their
// turn, the image's name before each line, as if the image had written them then.
struct HeldLine {
    std::string text;  // a whole line, without the image's name; empty for an output written
    bool animation = false;  // with no text: an animation written, not a frame
};
using HeldLines = std::vector<HeldLine>;

// What the progress line counts as written: frames, or with -a animations.
enum class Counted { frames, animations };

// The progress line, "D of N images done, F frames written" ("1 frame", "2 animations"),
// narrower than the terminal's columns (unless they are 0, not known), so that it never wraps
// onto a row of its own: without the count written where the whole does not fit, cut where
// that does not fit either.
std::string progress_line(std::size_t images_done, std::size_t image_count, std::uint64_t written, Counted counted,
                          std::size_t columns);

class ReportLines {
public:
    struct Settings {
        bool report_frames = true;  // false: no report lines, messages only
        bool progress = false;      // keep a progress line
        std::size_t image_count = 1;
        bool warnings = false;  // the form with options' warnings; the three-argument form has none
        std::size_t columns = 0;  // of the terminal that the progress line stands on; 0: not known
        Counted counted = Counted::frames;
    };
    explicit ReportLines(Settings settings);
    // Writes nothing: the lines and frames written go into held (which it does not own), the
    // report lines as settings say; no progress line.
    ReportLines(Settings settings, HeldLines& held);
    // The progress line, where one stands, is cleared.
    ~ReportLines();
    ReportLines(const ReportLines&) = delete;
    ReportLines& operator=(const ReportLines&) = delete;

    // The image whose lines follow: its name leads them when the run has several images.
    void begin_image(std::string_view image);
    // The image is done, converted or failed.
    void end_image();

    // "length = %d, width = %d, height = %d\n", unless the report lines are off.
    void report_frame(std::int32_t length, std::int32_t width, std::int32_t height);
    // A whole line, "\n" included, unless the report lines are off.
    void report_line(std::string_view line);
    // A whole line, "\n" included.
    void message(std::string_view line);
    // A whole line, as message writes it, where warnings are on.
    void warning(std::string_view line);
    void frame_written();
    // An animation's file is complete.
    void animation_written();
    // Writes held lines of the image begun, and counts their frames written, in their order.
    void write_held(const HeldLines& held);
    // While set, every write on standard error takes interrupts (see InterruptsOnlyWhileWaiting).
    void set_waiting(InterruptsOnlyWhileWaiting* waiting) { waiting_ = waiting; }

private:
    void write_line(std::string_view line);
    void write_on_standard_error(const std::string& text);
    void draw_progress();
    void clear_progress();

    const Settings settings_;
    HeldLines* const held_ = nullptr;
    InterruptsOnlyWhileWaiting* waiting_ = nullptr;
    std::string prefix_;
    std::size_t images_done_ = 0;
    std::uint64_t frames_written_ = 0;
    std::uint64_t animations_written_ = 0;
    std::size_t progress_shown_ = 0;  // characters of the progress line on the terminal now
};

}  // namespace spritegif
