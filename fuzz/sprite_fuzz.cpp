// libFuzzer target for the sprite walk: every input is one sprite file of one layout (see
// fuzz_input.hpp), converted through the very path that the program takes, frame export included.
// Build and run: see CMakeLists.txt beside this file.
//
// - A failure ends one input as it ends the program's conversion (ConversionFailed, its line
//   written on standard error), and the next input begins.
// - The walk has a second consumer beside the conversion: every frame is decoded once more, a
//   byte at a time by the simple reference decoder of the tests, and must come out the same,
//   raster and segments alike.
// - The child processes are a stand-in of this file's own, linked in place of the platform's:
//   starting a converter creates the GIF file as the platform does, and the PPM stream goes into
//   memory instead of a pipe; when the converter would finish, the stream is checked: a P6 header
//   and exactly its pixels. The merge script is checked after the input: whole lines ending in CR
//   LF. A stream or script that fails the check aborts. (A process per frame would cost more than
//   everything else together; the pipe, the converter's failures and interrupts are the tests'.)
// - The sprite file is read from memory, through the core's memory source.
// - Everything is written inside a private temporary directory (in /dev/shm where it can be),
//   emptied after every input.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/failure_lines.hpp"
#include "fatal/fatal.hpp"
#include "fatal/walk_or_fail.hpp"
#include "fuzz_input.hpp"
#include "output/converter_route.hpp"
#include "formats/gif_file.hpp"
#include "platform/platform.hpp"
#include "core/sprite_stream.hpp"
#include "core/walk.hpp"
#include "support/gif_reading.hpp"
#include "support/reference_decoder.hpp"

namespace fs = std::filesystem;

namespace {

fs::path private_directory;  // holds out/
fs::path output_directory;
std::string base_name;  // out/hero: every output of an input lands in out/
spritegif::ReportLines report_lines{{}};  // on standard error, as the program writes them
const spritegif::InputFiles no_inputs;     // the input is in memory
DIR* output_listing = nullptr;  // out/, open for the whole run

void remove_private_directory() {
    std::error_code ignored;
    fs::remove_all(private_directory, ignored);
}

// Every number that a descriptor of this process can have, probed by one poll() call: it marks
// the numbers that are not open POLLNVAL. The soft limit on open files bounds the numbers; it is
// lowered to this at the start, where it is higher, so that the probe stays one short call.
constexpr rlim_t descriptor_numbers = 1024;
std::array<pollfd, descriptor_numbers> descriptor_probe;
std::size_t probed_descriptors = 0;
dev_t private_device = 0;  // the file system that holds the private directory

void prepare_descriptor_probe() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) throw std::runtime_error("getrlimit failed");
    if (limit.rlim_cur > descriptor_numbers) {
        limit.rlim_cur = descriptor_numbers;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) throw std::runtime_error("setrlimit failed");
    }
    probed_descriptors = static_cast<std::size_t>(limit.rlim_cur);
    for (std::size_t number = 0; number < probed_descriptors; ++number)
        descriptor_probe[number] = pollfd{static_cast<int>(number), 0, 0};
}

// Straight to the kernel: the sanitizer's wrapper of poll() would check the whole array on every
// call. A timeout of zero: nothing waits.
void probe_descriptors() {
    const timespec no_wait{};
    if (syscall(SYS_ppoll, descriptor_probe.data(), probed_descriptors, &no_wait, nullptr, 0) < 0)
        throw std::runtime_error("poll failed");
}

// Files of ours that this process still holds open, named by their descriptors. A stream left
// open (the merge script above all) stays reachable through the C library's list of streams, so
// the leak checker never sees it; the descriptor shows it. Only a descriptor on the private
// directory's file system has its name looked up. The pass over the probe is left out of the
// coverage tracing: a traced comparison for every number would cost more than the input.
[[clang::no_sanitize("coverage")]] std::vector<std::string> files_held_open() {
    std::vector<std::string> held;
    probe_descriptors();
    for (const pollfd& probe : std::span{descriptor_probe}.first(probed_descriptors)) {
        if ((probe.revents & POLLNVAL) != 0 || probe.fd == dirfd(output_listing)) continue;
        struct stat status{};
        if (fstat(probe.fd, &status) != 0 || status.st_dev != private_device) continue;
        const std::string ours = private_directory.string() + "/";
        const std::string link = "/proc/self/fd/" + std::to_string(probe.fd);
        std::error_code gone;
        const std::string target = fs::read_symlink(link, gone).string();
        if (target.rfind(ours, 0) == 0) held.push_back(std::to_string(probe.fd) + " -> " + target);
    }
    return held;
}

// Standard error as it was before -close_fd_mask=2 closed it, for the target's own reports; the
// program's lines still go to the closed one.
std::FILE* diagnostics = stderr;

[[noreturn]] void reject_output(std::string_view file, const char* fault) {
    const std::string_view name = file.substr(file.rfind('/') + 1);
    std::fprintf(diagnostics, "sprite_fuzz: %.*s: %s\n", static_cast<int>(name.size()), name.data(), fault);
    std::abort();
}

// A file of out/, named as in the listing.
std::string contents_of(const char* name) {
    std::string contents;
    const int descriptor = openat(dirfd(output_listing), name, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) reject_output(name, "cannot be read");
    std::array<char, 4096> block;
    ssize_t count = 0;
    while ((count = read(descriptor, block.data(), block.size())) > 0)
        contents.append(block.data(), static_cast<std::size_t>(count));
    close(descriptor);
    if (count < 0) reject_output(name, "cannot be read");
    return contents;
}

// Bytes that the stand-in converter keeps of a PPM stream: more than the longest header that the
// check accepts (two numbers of eight digits).
constexpr std::size_t ppm_stream_start = 32;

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

// "P6\n<width> <height>\n255\n", then red, green and blue for every pixel, nothing more: the
// stream's first bytes (the header and more) and its size.
void check_ppm_stream(std::string_view file, std::string_view text, std::uint64_t size) {
    const std::size_t kept = text.size();
    constexpr std::string_view magic = "P6\n";
    constexpr std::string_view maximum = "255\n";
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    if (!text.starts_with(magic)) reject_output(file, "no P6 header");
    text.remove_prefix(magic.size());
    if (!read_dimension(text, ' ', width) || !read_dimension(text, '\n', height) || !text.starts_with(maximum))
        reject_output(file, "malformed P6 header");
    text.remove_prefix(maximum.size());
    const std::size_t header_size = kept - text.size();
    if (size - header_size != width * height * 3)
        reject_output(file, "pixel count differs from the header");
}

// Lines end in CR LF, and nothing else holds a CR or an LF.
void check_merge_script(const char* file) {
    const std::string script = contents_of(file);
    for (std::size_t k = 0; k < script.size(); ++k) {
        if (script[k] == '\r' && (k + 1 == script.size() || script[k + 1] != '\n')) reject_output(file, "CR without LF");
        if (script[k] == '\n' && (k == 0 || script[k - 1] != '\r')) reject_output(file, "LF without CR");
    }
    if (!script.empty() && script.back() != '\n') reject_output(file, "last line cut");
}

// Checks the files of out/ and removes them: one pass over the listing, out/ itself stays.
void check_and_remove_outputs() {
    rewinddir(output_listing);
    while (const dirent* entry = readdir(output_listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (name.ends_with(".bat"))
            check_merge_script(entry->d_name);
        else if (!name.ends_with(".gif"))  // a GIF's stream was checked when its converter finished
            reject_output(name, "not a file of the program's");
        if (unlinkat(dirfd(output_listing), entry->d_name, 0) != 0) reject_output(name, "cannot be removed");
    }
}

// Every input creates and removes files; in memory that costs a fraction of what a disk's file
// system takes.
fs::path private_directory_parent() {
    const fs::path shared_memory = "/dev/shm";
    std::error_code unknown;
    if (fs::is_directory(shared_memory, unknown) && access(shared_memory.c_str(), W_OK | X_OK) == 0)
        return shared_memory;
    return fs::temp_directory_path();
}

// The converter that is running: its GIF file, and what it has been given of its input, a stream
// that keeps the first bytes and counts the rest.
struct StandInChild {
    std::string gif_file;
    std::array<char, ppm_stream_start> start{};
    std::uint64_t size = 0;
};
StandInChild running_child;
// One converter runs at a time: its input's buffer is allocated once.
std::array<char, BUFSIZ> converter_input_buffer;

ssize_t take_ppm_bytes(void* cookie, const char* bytes, std::size_t count) {
    auto& child = *static_cast<StandInChild*>(cookie);
    if (child.size < ppm_stream_start) {
        const std::size_t kept = std::min(count, ppm_stream_start - static_cast<std::size_t>(child.size));
        std::copy_n(bytes, kept, child.start.begin() + static_cast<std::ptrdiff_t>(child.size));
    }
    child.size += count;
    return static_cast<ssize_t>(count);
}

}  // namespace

namespace spritegif {

// One child at a time, and no interrupts to hold back while fuzzing.
InterruptsHeld::InterruptsHeld() = default;
InterruptsHeld::~InterruptsHeld() = default;
void InterruptsOnlyWhileWaiting::allow() {}
void InterruptsOnlyWhileWaiting::hold() {}

std::optional<PipedChild> start_piped_child(std::span<const char* const> /*arguments*/, const std::string& output_path,
                                            ChildFailure* failure) {
    const auto gif = create_file_for_writing(output_path);
    if (!gif) {
        if (failure != nullptr) *failure = ChildFailure{ChildFailure::Kind::output_file, 0, gif.reason()};
        return std::nullopt;
    }
    std::fclose(*gif);
    running_child.gif_file.assign(output_path);
    running_child.size = 0;
    std::FILE* input = fopencookie(&running_child, "wb", {nullptr, take_ppm_bytes, nullptr, nullptr});
    if (input == nullptr) throw std::runtime_error("cannot open the converter's input");
    std::setvbuf(input, converter_input_buffer.data(), _IOFBF, converter_input_buffer.size());
    return PipedChild{0, input};
}

bool finish_piped_child(PipedChild child, ChildFailure* failure) {
    const bool written = !std::ferror(child.input);
    const bool closed = std::fclose(child.input) == 0;
    const std::size_t kept = std::min(ppm_stream_start, static_cast<std::size_t>(running_child.size));
    check_ppm_stream(running_child.gif_file, {running_child.start.data(), kept}, running_child.size);
    if (!(written && closed) && failure != nullptr) *failure = ChildFailure{ChildFailure::Kind::stopped_reading, 0, {}};
    return written && closed;
}

// Nothing fails between a converter's start and its finish; should it, the GIF goes as the
// platform's would.
void abandon_piped_child(PipedChild child) {
    std::fclose(child.input);
    std::filesystem::remove(running_child.gif_file);
}

// The converter route makes no file itself; this stands in for the platform's beside the
// converter that it replaces.
SystemResult<Done> write_whole_file(const std::string& /*path*/, std::span<const std::uint8_t> /*bytes*/,
                                    const FileRefusal& /*refuse*/) {
    return SystemFailure{"not in the fuzz target"};
}

// Nor does it write an animation; no file in progress is ever made, so nothing else of one runs.
SystemResult<std::unique_ptr<FileInProgress>> FileInProgress::create(const std::string& /*path*/,
                                                                     const FileRefusal& /*refuse*/) {
    return SystemFailure{"not in the fuzz target"};
}
FileInProgress::~FileInProgress() = default;
SystemResult<Done> FileInProgress::write_pending() { return SystemFailure{"not in the fuzz target"}; }
SystemResult<Done> FileInProgress::overwrite(std::uint64_t /*offset*/, std::span<const std::uint8_t> /*bytes*/) {
    return SystemFailure{"not in the fuzz target"};
}
SystemResult<Done> FileInProgress::close() { return SystemFailure{"not in the fuzz target"}; }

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
    std::string pattern = (private_directory_parent() / "sprite-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    private_directory = fs::canonical(pattern);  // as /proc/self/fd names it
    struct stat status{};
    if (stat(private_directory.c_str(), &status) != 0) throw std::runtime_error("cannot stat the private directory");
    private_device = status.st_dev;
    prepare_descriptor_probe();
    std::atexit(remove_private_directory);

    output_directory = private_directory / "out";
    base_name = (output_directory / "hero").string();
    fs::create_directory(output_directory);
    output_listing = opendir(output_directory.c_str());
    if (output_listing == nullptr) throw std::runtime_error("cannot list the output directory");
    // As the program does: a converter that stops reading must not end the process.
    spritegif::prepare_process();
    return 0;
}

namespace {

// The conversion, with every frame held against the reference decoder on its way.
class CheckedRoute : public spritegif::ConverterRoute {
public:
    CheckedRoute(std::span<const std::uint8_t> file, const spritegif::OutputPlan& plan, const spritegif::Palette& palette)
        : ConverterRoute(plan, palette, report_lines, no_inputs), file_(file) {}

    spritegif::WalkStep begin_file(spritegif::Layout layout) override {
        encoding_ = layout == spritegif::Layout::cl2 ? "cl2" : "cel";
        return ConverterRoute::begin_file(layout);
    }
    spritegif::WalkStep frame(std::int32_t group, std::int32_t index, const spritegif::DecodedFrame& frame) override {
        const test_support::ReferenceFrame expected =
            test_support::reference_decode(encoding_, file_, frame.window.start_offset, frame.window.end_offset);
        if (!std::equal(expected.raster.begin(), expected.raster.end(), frame.raster.begin(), frame.raster.end()))
            reject(group, index, "raster differs from the reference decoder's");
        if (test_support::listed_segments(frame.segments, frame.last_segment_repeats) != expected.segments)
            reject(group, index, "segments differ from the reference decoder's");
        check_gif_round_trip(group, index, frame);
        return ConverterRoute::frame(group, index, frame);
    }

private:
    // The frame as the in-process route writes it, read back by giflib: its size and every
    // index, top row first, its colour table and code size cut to its highest index. A frame that no GIF holds must be refused, with nothing written.
    void check_gif_round_trip(std::int32_t group, std::int32_t index, const spritegif::DecodedFrame& frame) {
        gif_.clear();
        const spritegif::GifStatus status =
            spritegif::append_still_gif(gif_, palette(), frame.raster, frame.width, frame.height, encoder());
        if (status != spritegif::check_gif_frame(frame.width, frame.height)) reject(group, index, "GIF status differs from the check");
        if (status != spritegif::GifStatus::ok) {
            if (!gif_.empty()) reject(group, index, "a refused frame wrote GIF bytes");
            return;
        }
        test_support::GifContents contents;
        try {
            contents = test_support::read_gif(gif_);
        } catch (const std::runtime_error& refused) {
            std::fprintf(diagnostics, "sprite_fuzz: frame %d of group %d: %s\n", index, group, refused.what());
            std::abort();
        }
        if (contents.images.size() != 1 || contents.images[0].width != frame.width ||
            contents.images[0].height != frame.height || contents.images[0].transparent_index != 0)
            reject(group, index, "GIF read back with another size or without transparency");
        const auto row_size = static_cast<std::size_t>(frame.width);
        const std::vector<std::uint8_t>& indices = contents.images[0].indices;
        for (std::size_t row = 0; row < static_cast<std::size_t>(frame.height); ++row) {
            const auto from_bottom = frame.raster.subspan((static_cast<std::size_t>(frame.height) - 1 - row) * row_size, row_size);
            if (!std::equal(from_bottom.begin(), from_bottom.end(), indices.begin() + static_cast<std::ptrdiff_t>(row * row_size)))
                reject(group, index, "GIF read back with other indices");
        }
        const std::vector<std::uint8_t> colours(palette().begin(), palette().end());
        if (contents.colour_table != test_support::still_colour_table(colours, indices) ||
            contents.images[0].minimum_code_size != test_support::least_minimum_code_size(indices))
            reject(group, index, "GIF read back with a colour table or code size other than its indices take");
    }

    // Made once and kept, as each encoding thread of the program keeps one.
    static spritegif::LzwEncoder& encoder() {
        static spritegif::LzwEncoder shared;
        return shared;
    }

    static std::span<const std::uint8_t, spritegif::palette_size> palette() {
        static const spritegif::Palette colours{};
        return colours;
    }

    [[noreturn]] static void reject(std::int32_t group, std::int32_t index, const char* fault) {
        std::fprintf(diagnostics, "sprite_fuzz: frame %d of group %d: %s\n", index, group, fault);
        std::abort();
    }

    std::span<const std::uint8_t> file_;
    const char* encoding_ = "cel";
    std::vector<std::uint8_t> gif_;
};

spritegif::Layout walk_layout(sprite_fuzz::Layout layout) {
    switch (layout) {
        case sprite_fuzz::Layout::cel: return spritegif::Layout::cel;
        case sprite_fuzz::Layout::cow: return spritegif::Layout::cow;
        case sprite_fuzz::Layout::cl2: break;
    }
    return spritegif::Layout::cl2;
}

// Allocated once: the buffers are never cleared, and every frame fills what it shows.
spritegif::FrameBuffers& frame_buffers() {
    static const std::unique_ptr<spritegif::FrameBuffers> buffers = spritegif::FrameBuffers::allocate();
    return *buffers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return -1;  // no layout byte: nothing to convert, keep it out of the corpus
    const sprite_fuzz::Layout layout = sprite_fuzz::layout_of(data[0]);
    spritegif::MemorySource sprite_file{{data + 1, size - 1}};
    const auto sprite_stream = std::make_unique<spritegif::SpriteStream>(sprite_file);
    static const spritegif::Palette palette{};
    try {
        const spritegif::OutputPlan plan{{base_name, base_name}, walk_layout(layout), spritegif::OutputMode::frame_files};
        CheckedRoute route{{data + 1, size - 1}, plan, palette};
        spritegif::walk_or_fail(walk_layout(layout), *sprite_stream, frame_buffers(), route);
    } catch (const spritegif::ConversionFailed& failure) {
        spritegif::report_failure(failure);
    } catch (const spritegif::OutputFailure& failure) {
        spritegif::report_failure({spritegif::output_failure_line(failure, spritegif::MessageDetail::plain)});
    }
    check_and_remove_outputs();

    const std::vector<std::string> held = files_held_open();
    if (!held.empty()) {
        std::fprintf(diagnostics, "sprite_fuzz: files still open after the input:\n");
        for (const std::string& file : held) std::fprintf(diagnostics, "  %s\n", file.c_str());
        std::abort();
    }
    return 0;
}
