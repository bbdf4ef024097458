#include "output/merge_script.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "output/file_names.hpp"
#include "output/output_failure.hpp"
#include "platform/platform.hpp"

namespace spritegif {

namespace {

// "gifmerge -0,0,0 -DELAY -l0 ": no offset, the delay, looping for ever.
std::string merge_head_of(std::uint16_t delay) { return "gifmerge -0,0,0 -" + std::to_string(delay) + " -l0 "; }
constexpr std::string_view line_end = "\r\n";  // on every platform, hence a binary stream

// Where the interpreter that will run the script is the one we run under, the names came to us
// in UTF-16, but the interpreter reads a batch file in the console's code page, which is not
// known ahead: only ASCII reads the same in every code page.
bool fits_the_script(std::string_view name) {
    if (!batch_quotable(name)) return false;
    if (command_interpreter() != CommandInterpreter::windows_batch) return true;
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

MergeScript::MergeScript(const OutputPlan& plan, const InputFiles& inputs) : path_(plan.script_file()), merge_head_(merge_head_of(plan.script_delay())) {
    // Every name in the lines is the listed stem with an underscore, digits and ".gif" added.
    if (!fits_the_script(plan.names().listed)) throw OutputFailure{.step = OutputFailure::Step::quote_script, .output = path_};
    if (inputs.contains(path_))
        throw OutputFailure{.step = OutputFailure::Step::open_script, .output = path_, .is_input = true};
    const auto created = create_file_for_writing(path_);
    if (!created)
        throw OutputFailure{.step = OutputFailure::Step::open_script, .output = path_, .reason = created.reason()};
    script_ = *created;
}

void MergeScript::write_failed() {
    throw OutputFailure{.step = OutputFailure::Step::write_script, .output = path_, .reason = std::strerror(errno)};
}

MergeScript::~MergeScript() {
    if (script_ != nullptr) std::fclose(script_);
}

// Any write that fails (a full disk, a file-size limit) ends the run: a script that silently
// lacks lines would merge or delete the wrong files.
void MergeScript::write_text(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), script_) != text.size()) write_failed();
}

// A file name as the lines carry it. Where "/" and "\" part a path alike, the lines carry "\":
// the interpreter's del reads a "/" as the start of a switch, quoted or not.
std::string MergeScript::script_name(std::string name) {
    if (command_interpreter() == CommandInterpreter::windows_batch) std::replace(name.begin(), name.end(), '/', '\\');
    return quote_for_batch(name);
}

WrittenMergeLine MergeScript::write_merge_commands(const MergeLine& line) {
    std::string merge = merge_head_;
    for (const std::string& frame : line.frame_files) {
        merge += script_name(frame);
        merge += ' ';
    }
    merge += "> ";
    const std::string animation = script_name(line.animation_file);
    merge += animation;
    // An interrupt finds the script holding whole animations: this one's lines go out at once.
    const InterruptsHeld held;
    write_text(merge);
    write_text(line_end);
    for (const std::string& frame : line.frame_files) {
        write_text("del ");
        write_text(script_name(frame));
        write_text(line_end);
    }
    if (std::fflush(script_) != 0) write_failed();
    // Characters of UTF-8: every byte but those that continue one.
    const auto continuing = std::count_if(merge.begin(), merge.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    });
    return {animation, merge.size() - static_cast<std::size_t>(continuing)};
}

void MergeScript::close() {
    std::FILE* const script = script_;
    script_ = nullptr;
    if (std::fclose(script) != 0) write_failed();
}

}  // namespace spritegif
