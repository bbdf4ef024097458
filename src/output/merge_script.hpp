#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "output/input_files.hpp"
#include "output/output_plan.hpp"

namespace spritegif {

// The longest command line that the Windows command interpreter runs.
inline constexpr std::size_t longest_command_line = 8191;

// A merge line as written: its animation's name as the line writes it, and its characters (the
// line end left out).
struct WrittenMergeLine {
    std::string animation;
    std::size_t characters = 0;
};

// The batch script of an output plan that merges each animation's numbered frame GIFs into one
// animated GIF and deletes the frame GIFs. The user runs it; we never do. Every line ends in
// CR LF. Its failures are thrown as OutputFailure, of the script's name.
class MergeScript {
public:
    // Creates or empties the plan's script file, whose lines name the files as the plan lists
    // them. Fails (open_script) when it cannot or when that name is an input file, and before
    // that (quote_script) when the listed stem cannot stand in its lines.
    MergeScript(const OutputPlan& plan, const InputFiles& inputs);
    // A script not closed, as when a failure ends the conversion, is closed here: it keeps the
    // lines of every animation written before.
    ~MergeScript();
    MergeScript(const MergeScript&) = delete;
    MergeScript& operator=(const MergeScript&) = delete;

    // Appends the merge line (20: the plan's delay), then one delete line per frame:
    //   gifmerge -0,0,0 -20 -l0 N_000.gif N_001.gif > N.gif
    //   del N_000.gif
    //   del N_001.gif
    // and flushes them, so that the script holds every animation completed, whatever comes next.
    // A failed write or flush fails (write_script).
    WrittenMergeLine write_merge_commands(const MergeLine& line);
    // Fails (write_script) when the close does.
    void close();

private:
    void write_text(std::string_view text);
    // The name as the lines carry it.
    static std::string script_name(std::string name);

    [[noreturn]] void write_failed();

    std::string path_;
    std::string merge_head_;
    std::FILE* script_ = nullptr;
};

}  // namespace spritegif
