// libFuzzer target for the sprite walkers: every input is one sprite file of one layout (see
// fuzz_input.hpp), converted through the very path that the program takes, frame export included.
// Build and run: see CMakeLists.txt beside this file.
//
// - fatal writes its line as the program does and then throws instead of ending the process, so
//   that one input ends and the next begins.
// - ppmtogif is a stand-in on PATH that copies the PPM stream into the GIF file, so every frame
//   goes through the pipe and the child process without netpbm, and what the program would have
//   converted is checked afterwards: each stream a P6 header and exactly its pixels, the merge
//   script whole lines ending in CR LF. A stream or script that fails the check aborts.
// - The sprite file is read from memory through a stream with the semantics of a file: seeks
//   may go anywhere, also past the end, and reads there find nothing. (fmemopen refuses seeks
//   past the end, which sprite files rely on; a file on disk costs a read() for every byte read
//   past its end, which makes most inputs slow.)
// - Everything is written inside a private temporary directory, emptied after every input.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fatal/fatal.hpp"
#include "fuzz_input.hpp"
#include "output/merge_script.hpp"
#include "platform/platform.hpp"
#include "sprite/cel.hpp"
#include "sprite/cl2.hpp"
#include "sprite/cow.hpp"

namespace fs = std::filesystem;

namespace {

// What fatal throws: the end of one input, carrying the line that the program would print.
struct InputEnded {
    std::string message;
};

constexpr std::string_view stand_in_converter = "#!/bin/sh\nexec cat\n";
constexpr fs::perms executable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;

fs::path private_directory;  // holds bin/ (the stand-in) and out/
fs::path output_directory;
std::string base_name;  // out/hero: every output of an input lands in out/

void remove_private_directory() {
    std::error_code ignored;
    fs::remove_all(private_directory, ignored);
}

// Files of ours that this process still holds open, named by their descriptors. A stream left
// open (the merge script above all) stays reachable through the C library's list of streams, so
// the leak checker never sees it; the descriptor shows it.
std::vector<std::string> files_held_open() {
    std::vector<std::string> held;
    const std::string ours = private_directory.string() + "/";
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code gone;  // the iterator's own descriptor is closed by the time it is read
        const std::string target = fs::read_symlink(entry.path(), gone).string();
        if (target.rfind(ours, 0) == 0) held.push_back(entry.path().filename().string() + " -> " + target);
    }
    return held;
}

// Standard error as it was before -close_fd_mask=2 closed it, for the target's own reports; the
// program's lines still go to the closed one.
std::FILE* diagnostics = stderr;

[[noreturn]] void reject_output(const fs::path& file, const char* fault) {
    std::fprintf(diagnostics, "sprite_fuzz: %s: %s\n", file.filename().c_str(), fault);
    std::abort();
}

std::string contents_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A decimal number without sign or leading zero, then the given separator. A CL2 frame shorter
// than its group's width has the height 0: a stream of a header alone.
bool read_dimension(std::string_view& text, char separator, std::uint64_t& value) {
    std::size_t digits = 0;
    value = 0;
    while (digits < text.size() && digits < 8 && text[digits] >= '0' && text[digits] <= '9')
        value = value * 10 + static_cast<std::uint64_t>(text[digits++] - '0');
    if (digits == 0 || (text[0] == '0' && digits > 1) || digits == text.size() || text[digits] != separator) return false;
    text.remove_prefix(digits + 1);
    return true;
}

// "P6\n<width> <height>\n255\n", then red, green and blue for every pixel, nothing more.
void check_ppm_stream(const fs::path& file) {
    const std::string stream = contents_of(file);
    std::string_view text = stream;
    constexpr std::string_view magic = "P6\n";
    constexpr std::string_view maximum = "255\n";
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    if (!text.starts_with(magic)) reject_output(file, "no P6 header");
    text.remove_prefix(magic.size());
    if (!read_dimension(text, ' ', width) || !read_dimension(text, '\n', height) || !text.starts_with(maximum))
        reject_output(file, "malformed P6 header");
    text.remove_prefix(maximum.size());
    if (text.size() != width * height * 3) reject_output(file, "pixel count differs from the header");
}

// Lines end in CR LF, and nothing else holds a CR or an LF.
void check_merge_script(const fs::path& file) {
    const std::string script = contents_of(file);
    for (std::size_t k = 0; k < script.size(); ++k) {
        if (script[k] == '\r' && (k + 1 == script.size() || script[k + 1] != '\n')) reject_output(file, "CR without LF");
        if (script[k] == '\n' && (k == 0 || script[k - 1] != '\r')) reject_output(file, "LF without CR");
    }
    if (!script.empty() && script.back() != '\n') reject_output(file, "last line cut");
}

void check_outputs() {
    for (const auto& entry : fs::directory_iterator(output_directory)) {
        if (entry.path().extension() == ".gif")
            check_ppm_stream(entry.path());
        else if (entry.path().extension() == ".bat")
            check_merge_script(entry.path());
        else
            reject_output(entry.path(), "not a file of the program's");
    }
}

void empty_output_directory() {
    fs::remove_all(output_directory);
    fs::create_directory(output_directory);
}

// The input's sprite file as a read-only stream.
struct MemoryFile {
    const std::uint8_t* data;
    std::size_t size;
    off64_t position;
};

ssize_t read_memory(void* cookie, char* buffer, std::size_t wanted) {
    auto& file = *static_cast<MemoryFile*>(cookie);
    if (file.position >= static_cast<off64_t>(file.size)) return 0;
    const std::size_t count = std::min(wanted, file.size - static_cast<std::size_t>(file.position));
    std::copy_n(file.data + file.position, count, buffer);
    file.position += static_cast<off64_t>(count);
    return static_cast<ssize_t>(count);
}

int seek_memory(void* cookie, off64_t* offset, int whence) {
    auto& file = *static_cast<MemoryFile*>(cookie);
    const off64_t origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file.position : static_cast<off64_t>(file.size);
    if (*offset < -origin) return -1;
    file.position = origin + *offset;
    *offset = file.position;
    return 0;
}

int close_memory(void* /*cookie*/) { return 0; }

using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

}  // namespace

namespace spritegif {

void fatal(const char* format, ...) {
    char line[512];
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::fputs(line, stderr);
    throw InputEnded{line};
}

}  // namespace spritegif

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // libFuzzer applies -close_fd_mask after this call.
    const int saved_error = dup(STDERR_FILENO);
    if (saved_error >= 0) {
        fcntl(saved_error, F_SETFD, FD_CLOEXEC);
        diagnostics = fdopen(saved_error, "w");
        if (diagnostics == nullptr) diagnostics = stderr;
        std::setvbuf(diagnostics, nullptr, _IONBF, 0);
    }
    std::string pattern = (fs::temp_directory_path() / "sprite-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    private_directory = fs::canonical(pattern);  // as /proc/self/fd names it
    std::atexit(remove_private_directory);

    const fs::path bin = private_directory / "bin";
    fs::create_directory(bin);
    {
        std::ofstream script(bin / "ppmtogif", std::ios::binary);
        script << stand_in_converter;
    }
    fs::permissions(bin / "ppmtogif", executable);
    // First on PATH, ahead of any real netpbm; the rest of PATH stays for the symbolizer.
    const char* path = std::getenv("PATH");
    const std::string new_path = bin.string() + (path != nullptr ? std::string{":"} + path : std::string{});
    setenv("PATH", new_path.c_str(), 1);

    output_directory = private_directory / "out";
    base_name = (output_directory / "hero").string();
    fs::create_directory(output_directory);
    // As the program does: a converter that stops reading must not end the process.
    spritegif::prepare_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return -1;  // no layout byte: nothing to convert, keep it out of the corpus
    const sprite_fuzz::Layout layout = sprite_fuzz::layout_of(data[0]);
    MemoryFile sprite_file{data + 1, size - 1, 0};
    const File sprite_stream{fopencookie(&sprite_file, "rb", {read_memory, nullptr, seek_memory, close_memory}),
                             &std::fclose};
    if (!sprite_stream) throw std::runtime_error("cannot open the input as a stream");
    try {
        switch (layout) {
            case sprite_fuzz::Layout::cel: spritegif::convert_cel_file(sprite_stream.get(), base_name); break;
            case sprite_fuzz::Layout::cow: spritegif::convert_grouped_cel_file(sprite_stream.get(), base_name); break;
            case sprite_fuzz::Layout::cl2: spritegif::convert_cl2_file(sprite_stream.get(), base_name); break;
        }
    } catch (const InputEnded&) {
        // The grouped walkers open the merge script before the first group and close it after
        // the last, so a fatal in between leaves it open; the program's exit would close it, and
        // here the next input would open another over it. The script file exists exactly when
        // the open succeeded (out/ is emptied before every input). A cel file opens the script
        // only after its last frame, and nothing after that open can fail.
        const bool grouped = layout != sprite_fuzz::Layout::cel;
        if (grouped && fs::exists(base_name + ".bat")) spritegif::close_merge_script();
    }
    check_outputs();
    empty_output_directory();

    const std::vector<std::string> held = files_held_open();
    if (!held.empty()) {
        std::fprintf(diagnostics, "sprite_fuzz: files still open after the input:\n");
        for (const std::string& file : held) std::fprintf(diagnostics, "  %s\n", file.c_str());
        std::abort();
    }
    return 0;
}
