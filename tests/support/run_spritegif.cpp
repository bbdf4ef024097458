/*
 * Runs spritegif and the tools around it for the tests, and reads and writes the files they share.
 * Each run of spritegif builds an argv and a PATH that decides which ppmtogif can be found, then
 * goes through run_capturing_output to the platform's run_process. Scratch directories hold
 * converters and captured output, and must live until the run is over and its files are read. On
 * the checking side, giftopnm turns a GIF back into PPM bytes, and ppm_of builds such bytes from
 * palette indices.
 */
#include "support/run_spritegif.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "support/process.hpp"

namespace test_support {

namespace fs = std::filesystem;

namespace {

// An unset variable reads as an empty one; a string must not be built from a null pointer.
std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string{} : std::string{value};
}

// In front of the rest, so that a ppmtogif in the directory is found before the machine's, while
// other programs are still found.
std::string with_converter_directory(const fs::path& directory) {
    return directory.string() + path_list_separator + environment_value("PATH");
}

// Output goes to a file and not a pipe, so the program cannot block on a full pipe while we wait.
// The file is read before capture removes its directory.
RunResult run_capturing_output(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                               const fs::path& working_directory) {
    const ScratchDirectory capture;
    RunResult result = run_process(argv, environment, working_directory, capture / "stdout");
    result.standard_output = read_text(capture / "stdout");
    return result;
}

}  // namespace

ScratchDirectory::ScratchDirectory() : path_(make_unique_directory()) {}

// With the error code remove_all reports a failure instead of throwing, which a destructor must
// not do. What cannot be removed stays behind.
ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// Regular files at any depth, relative to the directory and with forward slashes, such as
// sub/a.gif. Sorted, because directories are listed in no fixed order.
std::vector<std::string> ScratchDirectory::files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(path_))
        if (entry.is_regular_file()) names.push_back(utf8_name(fs::relative(entry.path(), path_)));
    std::sort(names.begin(), names.end());
    return names;
}

// The top level alone, folders included, unlike files().
std::vector<std::string> ScratchDirectory::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(utf8_name(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

RunResult run_spritegif(const std::vector<std::string>& arguments, const fs::path& working_directory,
                        Converter converter, const std::vector<std::string>& environment) {
    std::vector<std::string> argv{spritegif_binary().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    // Any other choice of converter leaves our own PATH, and so the machine's ppmtogif, in place.
    std::string path = environment_value("PATH");
    if (converter == Converter::recording) path = with_converter_directory(recording_converter_directory());
    // One directory that does not exist: no program at all is found on this PATH.
    if (converter == Converter::none) path = (spritegif_binary().parent_path() / "no-converter-here").string();
    // The C locale keeps the system's messages in the words that the tests compare with.
    std::vector<std::string> env{"PATH=" + path, "LC_ALL=C"};
    // The caller's entries come last, so that on Windows they win over the two above.
    env.insert(env.end(), environment.begin(), environment.end());

    return run_capturing_output(argv, env, working_directory);
}

RunResult run_spritegif_with_converter(const std::string& converter_script, const std::vector<std::string>& arguments,
                                       const fs::path& working_directory, const std::vector<std::string>& environment) {
    // A logic_error, since the test itself should have checked the constant first.
    if (!shell_script_converters) throw std::logic_error("converter scripts need a POSIX shell");
    const ScratchDirectory converter_directory;
    const fs::path converter = converter_directory / "ppmtogif";
    write_file(converter, Bytes(converter_script.begin(), converter_script.end()));
    // A newly written file is not executable, and the script could not be started without this.
    fs::permissions(converter, fs::perms::owner_all);
    // converter_directory is destroyed only after this call has returned, so the script is there
    // for the whole run.
    return run_spritegif_with_converter_directory(converter_directory.path(), arguments, working_directory, environment);
}

RunResult run_spritegif_with_converter_program(const fs::path& program, const std::vector<std::string>& arguments,
                                               const fs::path& working_directory,
                                               const std::vector<std::string>& environment) {
    const ScratchDirectory converter_directory;
    // The copy takes the name that is looked up, with .exe on Windows, so any program can stand in
    // as the converter.
    fs::copy_file(program, converter_directory / (std::string{"ppmtogif"} + program_suffix));
    return run_spritegif_with_converter_directory(converter_directory.path(), arguments, working_directory, environment);
}

// The common end of the two functions above; the directory must already hold a ppmtogif.
RunResult run_spritegif_with_converter_directory(const fs::path& converter_directory,
                                                 const std::vector<std::string>& arguments,
                                                 const fs::path& working_directory,
                                                 const std::vector<std::string>& environment) {
    std::vector<std::string> argv{spritegif_binary().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env{"PATH=" + with_converter_directory(converter_directory), "LC_ALL=C"};
    env.insert(env.end(), environment.begin(), environment.end());

    return run_capturing_output(argv, env, working_directory);
}

// Made absolute because the program is started in another working directory, from which a relative
// build path would not lead to it.
fs::path spritegif_binary() { return fs::absolute(SPRITEGIF_BINARY); }

fs::path argument_echo_program() { return fs::absolute(ARGUMENT_ECHO_PROGRAM); }

#ifdef _WIN32
fs::path handle_lister_program() { return fs::absolute(HANDLE_LISTER_PROGRAM); }
#endif

fs::path recording_converter_directory() { return fs::absolute(RECORDING_CONVERTER_DIR); }

// A char8_t string is read as UTF-8 on every platform; from a plain string Windows would use its
// code page.
fs::path utf8_path(const std::string& name) { return fs::path{std::u8string(name.begin(), name.end())}; }

// The reverse of utf8_path, with forward slashes on Windows too. The copy is needed because
// std::u8string does not convert to std::string.
std::string utf8_name(const fs::path& path) {
    const std::u8string name = path.generic_u8string();
    return std::string(name.begin(), name.end());
}

void set_environment_variable(const std::string& name, const std::string& value) { set_environment(name, value); }

RunResult run_spritegif_encode(const std::vector<std::string>& arguments, const fs::path& working_directory,
                               const fs::path& standard_input) {
    std::vector<std::string> argv{SPRITEGIF_ENCODE_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Standard output goes here only to be out of the way: it is removed unread, and the result
    // carries the exit status and standard error.
    const ScratchDirectory capture;
    return run_process(argv, {"PATH=" + environment_value("PATH"), "LC_ALL=C"}, working_directory, capture / "stdout",
                       standard_input.empty() ? fs::path{null_device} : standard_input);
}

fs::path spritegif_encode_binary() { return SPRITEGIF_ENCODE_BINARY; }

// Both are needed: one writes GIF files, the other reads them back.
bool netpbm_available() { return program_available("ppmtogif") && program_available("giftopnm"); }

// Asks the shell, whose command -v exits with 0 when it finds the name. The name goes into the
// command as it stands, so it must be a plain program name.
bool program_available(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

namespace {

// The machine's giftopnm, looked up on PATH once: the tests start it hundreds of times, each
// without a shell in front.
const fs::path& giftopnm_program() {
    // Runs at the first call only. If it throws, nothing is stored and the next call searches
    // again.
    static const fs::path program = [] {
        std::istringstream directories{environment_value("PATH")};
        for (std::string directory; std::getline(directories, directory, path_list_separator);) {
            // An empty entry of PATH means the current directory.
            const fs::path candidate = fs::path{directory.empty() ? "." : directory} / "giftopnm";
            // Absolute, since run_giftopnm starts it in a scratch directory, where a relative
            // entry of PATH would lead elsewhere.
            if (fs::is_regular_file(candidate)) return fs::absolute(candidate);
        }
        throw std::runtime_error("giftopnm is not on PATH");
    }();
    return program;
}

// Takes argv by value to append the file. giftopnm runs inside the scratch directory, so gif must
// be an absolute path. A failed decode throws with giftopnm's own message.
Bytes run_giftopnm(std::vector<std::string> argv, const fs::path& gif) {
    const ScratchDirectory capture;
    const fs::path output = capture / "decoded.ppm";
    argv.push_back(gif.string());
    const RunResult result = run_process(argv, {"PATH=" + environment_value("PATH")}, capture.path(), output);
    if (result.exit_status != 0) throw std::runtime_error("giftopnm failed: " + result.standard_error);
    return read_file(output);
}

}  // namespace

Bytes decode_gif(const fs::path& gif) { return run_giftopnm({giftopnm_program().string()}, gif); }

// With the option every image of the file is decoded, one PPM after another; decode_gif gets the
// first alone.
Bytes decode_gif_images(const fs::path& gif) { return run_giftopnm({giftopnm_program().string(), "-image=all"}, gif); }

void write_file(const fs::path& path, const Bytes& bytes) {
    // Binary, or Windows would write each "\n" as "\r\n". An existing file is replaced.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open as well, since writing to an unopened stream leaves it failed.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // In blocks: the stream's iterators, a call per byte, take most of a debug build's time on
    // the large files.
    constexpr std::size_t block = std::size_t{1} << 16;
    Bytes bytes;
    // Each pass grows the buffer by a block, then cuts it to what arrived. A file of 100000 bytes
    // takes 65536 and then 34464; the short read ends the loop. A file of exactly 65536 takes a
    // second pass that adds nothing.
    while (in) {
        const std::size_t had = bytes.size();
        bytes.resize(had + block);
        in.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(block));
        bytes.resize(had + static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end sets the fail bit too, so only bad() tells a real read error apart.
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

// maker is either a folder of ready inputs, copied over whatever the directory holds, or a program
// that is given the directory as its one argument.
void make_inputs(const std::string& maker, const fs::path& directory) {
    if (fs::is_directory(maker)) {
        fs::copy(maker, directory, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return;
    }
    // The quotes keep paths with spaces whole. Only standard output is dropped, so the maker's
    // error messages still show.
    if (std::system(("'" + maker + "' '" + directory.string() + "' >/dev/null").c_str()) != 0)
        throw std::runtime_error(maker + " failed");
}

std::string read_text(const fs::path& path) {
    const Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

Bytes ppm_of(int width, int height, const std::vector<std::uint8_t>& indices_top_first, const Bytes& palette) {
    // Width 2 and height 1 give an 11-byte header, and two indices add 6 bytes, 17 in all. The
    // pixel data follows the number of indices, so the caller must pass width * height of them.
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes ppm(header.begin(), header.end());
    ppm.resize(header.size() + 3 * indices_top_first.size());
    std::uint8_t* colour = ppm.data() + header.size();
    for (const std::uint8_t index : indices_top_first) {
        // The palette holds three bytes per colour, so index 2 needs 2 * 3 + 3 = 9 of them.
        // Checked before the copy, which would otherwise read past its end.
        if (std::size_t{index} * 3 + 3 > palette.size()) throw std::out_of_range("an index past the palette");
        std::memcpy(colour, palette.data() + std::size_t{index} * 3, 3);
        colour += 3;
    }
    return ppm;
}

}  // namespace test_support
