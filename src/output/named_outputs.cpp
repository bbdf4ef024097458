/*
 * Turns the events of a walk into report lines, frame files, animations and merge script lines.
 * Each event goes to the step for its kind, and the steps share state: the start of a group stores
 * its frame count and, for animations, sets up the writer that its frames go to and its end
 * finishes. Events must therefore come in walk order, a group's frames between its begin and its
 * end. Output files are made with a check against the run's inputs, and one that cannot be made
 * ends in an OutputFailure.
 */
#include "output/named_outputs.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "fatal/fatal.hpp"
#include "output/frame_export.hpp"
#include "output/output_failure.hpp"

namespace spritegif {

namespace {

OutputFailure input_in_the_way(const std::string& name) {
    return {.step = OutputFailure::Step::create_file, .output = name, .is_input = true};
}

// An input of the run that an output's name reaches is neither emptied nor, as a file that
// failed would be, removed.
FileRefusal refusing_inputs(const std::string& name, const InputFiles& inputs) {
    // Both are captured by reference, so the returned check must not be used after the name or the
    // inputs are gone.
    return [&name, &inputs](const FileIdentity& identity) {
        if (inputs.contains(identity)) throw input_in_the_way(name);
    };
}

// A name that could not be opened for writing may still reach an input, one that may not be
// written: that is what its line says, as it says for one that could.
[[noreturn]] void fail_creating(const std::string& name, const InputFiles& inputs, const std::string& reason) {
    if (inputs.contains(name)) throw input_in_the_way(name);
    throw OutputFailure{.step = OutputFailure::Step::create_file, .output = name, .reason = reason};
}

}  // namespace

void write_output_file(const std::string& name, std::span<const std::uint8_t> bytes, const InputFiles& inputs) {
    const auto written = write_whole_file(name, bytes, refusing_inputs(name, inputs));
    if (!written) fail_creating(name, inputs, written.reason());
}

void AnimationFile::append(std::span<const std::uint8_t> bytes) {
    // The file is created by the first append, not by the constructor: an animation that never
    // appends leaves no file behind.
    if (!file_) {
        auto created = FileInProgress::create(name_, refusing_inputs(name_, inputs_));
        if (!created) fail_creating(name_, inputs_, created.reason());
        file_ = std::move(*created);
    }
    check(file_->append(bytes));
}

void AnimationFile::overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    // The first test keeps size() - offset from wrapping below zero, so the order matters. With
    // 100 bytes appended, 10 bytes at offset 90 pass and 11 throw.
    if (offset > size() || bytes.size() > size() - offset) throw std::out_of_range("overwrite past the bytes appended");
    check(file_->overwrite(offset, bytes));
}

void AnimationFile::close() {
    if (!file_) return;
    const SystemResult<Done> closed = file_->close();
    // The file is let go before the result is checked, so a failed close throws with file_ already
    // empty and a second close does nothing.
    file_.reset();
    check(closed);
}

void AnimationFile::check(const SystemResult<Done>& result) const {
    if (!result) fail_with(result.reason());
}

void AnimationFile::fail_with(const std::string& reason) const {
    throw OutputFailure{.step = OutputFailure::Step::create_file, .output = name_, .reason = reason};
}

NamedOutputs::NamedOutputs(OutputPlan plan, const Palette& palette, ReportLines& report, const InputFiles& inputs,
                           const ImageFormat* format)
    : plan_(std::move(plan)), palette_(palette), report_(report), inputs_(inputs), format_(format) {}

void NamedOutputs::take(WalkEvent& event) {
    switch (event.kind) {
    case WalkEvent::Kind::begin_file:
        // Otherwise the script is made by the first group that has lines for it, in end_group.
        if (plan_.writes_script() && plan_.script_before_frames()) script_.emplace(plan_, inputs_);
        return;
    case WalkEvent::Kind::begin_group:
        begin_group(event);
        return;
    case WalkEvent::Kind::frame:
        frame(event);
        return;
    case WalkEvent::Kind::end_group:
        end_group(event);
        return;
    case WalkEvent::Kind::end_file:
        end_file();
        return;
    }
}

void NamedOutputs::begin_group(const WalkEvent& event) {
    // Kept for frame(), which needs the count of the whole group to name each frame's file.
    group_frame_count_ = event.frame_count;
    if (plan_.mode() != OutputMode::animations) return;
    canvas_width_ = 0;
    canvas_height_ = 0;
    animation_file_ = std::make_unique<AnimationFile>(plan_.animation_file(event.group), inputs_);
    // Animations need a format; a null format_ is for frame files only. The writer refers to the
    // animation file, which is why that is made first and dropped last.
    animation_ = format_->new_animation(palette_, *animation_file_);
}

void NamedOutputs::frame(WalkEvent& event) {
    // The line is complete on standard error before the frame's file is made.
    report_.report_frame(event.length, event.width, event.height);
    if (event.refusal == FrameRefusal::too_big) fail("frame too big for %s\n", std::string{format_->name()}.c_str());
    if (event.refusal == FrameRefusal::has_no_rows) fail("frame has no rows\n");
    if (plan_.mode() == OutputMode::animations) {
        // Width and height grow separately: frames of 40 x 10 and 10 x 30 need a canvas of 40 x
        // 30, larger than either.
        canvas_width_ = std::max(canvas_width_, event.width);
        canvas_height_ = std::max(canvas_height_, event.height);
        if (!format_->holds_canvas(canvas_width_, canvas_height_))
            fail("animation canvas %d x %d is too large for %s\n", canvas_width_, canvas_height_,
                 std::string{format_->name()}.c_str());
        animation_->add_frame(event.image);
    } else {
        const std::string name = plan_.frame_file(event.group, group_frame_count_, event.index);
        if (format_ == nullptr)
            export_frame(name, event.raster, event.width, event.height, palette_, inputs_);
        else
            write_output_file(name, event.image.bytes, inputs_);
    }
    // Reached only when nothing above threw, so a frame whose file failed is not counted.
    report_.frame_written();
}

void NamedOutputs::end_group(const WalkEvent& event) {
    if (plan_.mode() == OutputMode::animations) {
        // The writer finishes while its file is still open, and is dropped before the file it
        // refers to.
        animation_->finish();
        animation_.reset();
        // A group of no frames makes no file.
        const bool made = animation_file_->size() != 0;
        animation_file_->close();
        animation_file_.reset();
        // Counted after the close, which throws when it fails.
        if (made) report_.animation_written();
        return;
    }
    if (!plan_.writes_script() || !plan_.merges(event.frame_count)) return;
    if (!script_) script_.emplace(plan_, inputs_);
    const WrittenMergeLine line = script_->write_merge_commands(plan_.merge_line(event.group, event.frame_count));
    // A line of exactly 8191 characters gives no warning, one of 8192 does. The line is already in
    // the script and stays there; the conversion goes on.
    if (line.characters > longest_command_line)
        report_.warning("the merge line of " + line.animation + " is " + std::to_string(line.characters) +
                        " characters, more than cmd takes (" + std::to_string(longest_command_line) +
                        "); -a writes the animation itself\n");
}

void NamedOutputs::end_file() {
    if (script_) script_->close();
}

}  // namespace spritegif
