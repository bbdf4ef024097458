#include "output/merge_script.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "fatal/fatal.hpp"
#include "output/file_names.hpp"
#include "output/input_files.hpp"
#include "platform/platform.hpp"

namespace spritegif {

namespace {

constexpr std::string_view merge_head = "gifmerge -0,0,0 -20 -l0 ";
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

MergeScript::MergeScript(std::string_view path_stem, std::string_view listed_stem, MessageDetail detail)
    : path_(std::string{path_stem} + ".bat"), detail_(detail) {
    // Every name in the lines is the listed stem with an underscore, digits and ".gif" added.
    if (!fits_the_script(listed_stem)) fail("can't quote name for batch\n");
    const bool plain = detail_ == MessageDetail::plain;
    if (is_input_file(path_)) {
        if (plain) fail("can't open batch\n");
        fail("can't open batch %s: it is an input of the run\n", quoted_for_interpreter(path_).c_str());
    }
    script_ = create_file_for_writing(path_);
    if (script_ == nullptr) {
        if (plain) fail("can't open batch\n");
        fail("can't open batch %s: %s\n", quoted_for_interpreter(path_).c_str(), last_failure_reason().c_str());
    }
}

void MergeScript::write_failed() {
    if (detail_ == MessageDetail::plain) fail("can't write batch\n");
    fail("can't write batch %s: %s\n", quoted_for_interpreter(path_).c_str(), std::strerror(errno));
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
void MergeScript::write_name(std::string name) {
    if (command_interpreter() == CommandInterpreter::windows_batch) std::replace(name.begin(), name.end(), '/', '\\');
    write_text(quote_for_batch(name));
}

void MergeScript::write_merge_commands(std::string_view output_name, std::int32_t frame_count) {
    // An interrupt finds the script holding whole animations: this one's lines go out at once.
    const InterruptsHeld held;
    write_text(merge_head);
    for (std::int32_t frame = 0; frame < frame_count; ++frame) {
        write_name(frame_file_name(output_name, frame));
        write_text(" ");
    }
    write_text("> ");
    write_name(frame_file_name(output_name, no_frame_number));
    write_text(line_end);
    for (std::int32_t frame = 0; frame < frame_count; ++frame) {
        write_text("del ");
        write_name(frame_file_name(output_name, frame));
        write_text(line_end);
    }
    if (std::fflush(script_) != 0) write_failed();
}

void MergeScript::close() {
    std::FILE* const script = script_;
    script_ = nullptr;
    if (std::fclose(script) != 0) write_failed();
}

}  // namespace spritegif
