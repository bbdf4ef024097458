/*
 * Sends a run's lines to standard error around a progress line that is redrawn in place, or stores
 * them for later. Lines pass through write_line, which either appends to held_ or clears the
 * progress line and writes prefix and text together. The held entries of one object are replayed
 * by write_held on another, which then adds the prefix and does the counting. progress_shown_ ties
 * drawing to clearing: it is the width that has to be blanked.
 */
#include "output/report_lines.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

namespace spritegif {

ReportLines::ReportLines(Settings settings) : settings_(settings) {}

// held must outlive this object. A non-null held_ also keeps progress_shown_ at 0, so the
// destructor writes nothing.
ReportLines::ReportLines(Settings settings, HeldLines& held) : settings_(settings), held_(&held) {}

ReportLines::~ReportLines() { clear_progress(); }

void ReportLines::begin_image(std::string_view image) {
    prefix_.clear();
    if (settings_.image_count > 1) {
        prefix_ = image;
        prefix_ += ": ";
    }
    draw_progress();
}

void ReportLines::end_image() {
    ++images_done_;
    draw_progress();
}

void ReportLines::report_frame(std::int32_t length, std::int32_t width, std::int32_t height) {
    if (!settings_.report_frames) return;
    write_line("length = " + std::to_string(length) + ", width = " + std::to_string(width) +
               ", height = " + std::to_string(height) + "\n");
}

void ReportLines::report_line(std::string_view line) {
    if (settings_.report_frames) write_line(line);
}

void ReportLines::message(std::string_view line) { write_line(line); }

void ReportLines::warning(std::string_view line) {
    if (settings_.warnings) write_line(line);
}

void ReportLines::frame_written() {
    if (held_ != nullptr) {
        held_->push_back({});
        return;
    }
    ++frames_written_;
    draw_progress();
}

void ReportLines::animation_written() {
    if (held_ != nullptr) {
        held_->push_back({.text = {}, .animation = true});
        return;
    }
    ++animations_written_;
    draw_progress();
}

// Call begin_image first, since held text carries no prefix. Empty text marks an output written,
// so a held line must have at least its "\n" to be replayed as a line.
void ReportLines::write_held(const HeldLines& held) {
    for (const HeldLine& line : held) {
        if (line.text.empty() && line.animation)
            animation_written();
        else if (line.text.empty())
            frame_written();
        else
            write_line(line.text);
    }
}

void ReportLines::write_line(std::string_view line) {
    if (held_ != nullptr) {
        held_->push_back({std::string{line}});
        return;
    }
    // The progress line is not redrawn here; the next output written or image begun or ended does
    // that.
    clear_progress();
    // One write for the whole line, so that nothing else lands inside it.
    std::string text = prefix_;
    text += line;
    write_on_standard_error(text);
}

void ReportLines::write_on_standard_error(const std::string& text) {
    const auto write = [&] { std::fwrite(text.data(), 1, text.size(), stderr); };
    if (waiting_ == nullptr)
        write();
    else
        waiting_->write_taking_interrupts(write);
}

std::string progress_line(std::size_t images_done, std::size_t image_count, std::uint64_t written, Counted counted,
                          std::size_t columns) {
    std::string line = std::to_string(images_done) + " of " + std::to_string(image_count) + " images done";
    std::string frames = ", " + std::to_string(written) + (counted == Counted::frames ? " frame" : " animation");
    frames += written == 1 ? " written" : "s written";
    // A line as wide as the terminal leaves the cursor past its last column, where some
    // terminals wrap at the next character.
    if (columns == 0 || line.size() + frames.size() < columns) return line + frames;
    // columns is at least 1 here, as 0 returned above. "1 of 3 images done, 1 frame written" has
    // 35 characters and needs 36 columns; at 35 only the first 18 characters are returned, and at
    // 10 they are cut to 9.
    line.resize(std::min(line.size(), columns - 1));
    return line;
}

// "\r" and blanks rather than a terminal's control sequences, which not every console takes.
void ReportLines::draw_progress() {
    if (!settings_.progress || held_ != nullptr) return;
    const std::uint64_t written = settings_.counted == Counted::frames ? frames_written_ : animations_written_;
    const std::string line = progress_line(images_done_, settings_.image_count, written, settings_.counted, settings_.columns);
    std::string text = "\r" + line;
    // A shorter line than the one before leaves none of it behind.
    if (line.size() < progress_shown_) text.append(progress_shown_ - line.size(), ' ');
    write_on_standard_error(text);
    // The larger width is kept because the blanks moved the cursor that far: after 35 characters,
    // a line of 18 is padded with 17 blanks and the width stays 35.
    progress_shown_ = std::max(line.size(), progress_shown_);
}

void ReportLines::clear_progress() {
    if (progress_shown_ == 0) return;
    std::string text = "\r";
    text.append(progress_shown_, ' ');
    // Brings the cursor back to the first column, so that the next text starts there and not after
    // the blanks.
    text += '\r';
    write_on_standard_error(text);
    progress_shown_ = 0;
}

}  // namespace spritegif
