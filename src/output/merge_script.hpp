#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fatal/fatal.hpp"

namespace spritegif {

// The batch script "%s.bat" that merges each animation's numbered frame GIFs into one animated
// GIF and deletes the frame GIFs. The user runs it; we never do. Every line ends in CR LF.
class MergeScript {
public:
    // Creates or empties "<path_stem>.bat", whose lines name the files from listed_stem (the
    // same stem, or as seen from the script's folder). Fails with "can't open batch" when it
    // cannot or when that name is an input file, and before that with "can't quote name for
    // batch" when the listed stem cannot stand in its lines. With reasons, the messages name the
    // script and say why.
    MergeScript(std::string_view path_stem, std::string_view listed_stem, MessageDetail detail);
    explicit MergeScript(std::string_view name) : MergeScript(name, name, MessageDetail::plain) {}
    // A script not closed, as when a failure ends the conversion, is closed here: it keeps the
    // lines of every animation written before.
    ~MergeScript();
    MergeScript(const MergeScript&) = delete;
    MergeScript& operator=(const MergeScript&) = delete;

    // Appends the merge line of output name N with frames 0 to frame_count - 1, then one delete
    // line per frame:
    //   gifmerge -0,0,0 -20 -l0 N_000.gif N_001.gif > N.gif
    //   del N_000.gif
    //   del N_001.gif
    // and flushes them, so that the script holds every animation completed, whatever comes next.
    // A failed write or flush fails with "can't write batch"; output_name is as listed.
    void write_merge_commands(std::string_view output_name, std::int32_t frame_count);
    // Fails with "can't write batch" when the close does.
    void close();

private:
    void write_text(std::string_view text);
    void write_name(std::string name);

    [[noreturn]] void write_failed();

    std::string path_;  // for messages
    MessageDetail detail_;
    std::FILE* script_ = nullptr;
};

}  // namespace spritegif
