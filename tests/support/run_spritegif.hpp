#pragma once

// Runs the built converter as a process, the way a user meets it, in a fresh directory.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

enum class Converter {
    recording,  // the recording converter first on PATH: each GIF holds its PPM stream
    real,       // whatever ppmtogif the machine has (netpbm)
    none,       // a PATH on which no ppmtogif can be found
};

struct RunResult {
    int exit_status = -1;  // -1 when the process did not exit normally
    std::string standard_error;
    std::string standard_output;  // filled by the run_spritegif functions
};

// File names in the tests are UTF-8 strings, on every platform.
std::filesystem::path utf8_path(const std::string& name);
std::string utf8_name(const std::filesystem::path& path);

// A fresh directory below the system's temporary directory, removed with the object.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / utf8_path(name); }
    // Names of the regular files in it, sorted, with subdirectories' files as "dir/name".
    std::vector<std::string> files() const;
    // Every name in the folder itself, files and folders, hidden ones included, sorted.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

// Runs spritegif with the arguments in the working directory, with the chosen converter and
// extra environment entries ("NAME=value"). The recording converter logs its arguments into
// the file named by RECORDING_LOG when that is set.
RunResult run_spritegif(const std::vector<std::string>& arguments, const std::filesystem::path& working_directory,
                        Converter converter = Converter::recording,
                        const std::vector<std::string>& environment = {});

// Whether converters written as POSIX shell scripts can run here; a test that needs one skips
// itself where they cannot.
#ifdef _WIN32
inline constexpr bool shell_script_converters = false;
#else
inline constexpr bool shell_script_converters = true;
#endif

// Like run_spritegif, with a ppmtogif of the test's own first on PATH: a shell script whose text
// is converter_script, for converters that behave in ways the recording one cannot.
RunResult run_spritegif_with_converter(const std::string& converter_script, const std::vector<std::string>& arguments,
                                       const std::filesystem::path& working_directory,
                                       const std::vector<std::string>& environment = {});
// The same with a copy of a built program as ppmtogif, on every platform.
RunResult run_spritegif_with_converter_program(const std::filesystem::path& program,
                                               const std::vector<std::string>& arguments,
                                               const std::filesystem::path& working_directory,
                                               const std::vector<std::string>& environment = {});
// The same with the directory first on PATH, whatever it holds.
RunResult run_spritegif_with_converter_directory(const std::filesystem::path& converter_directory,
                                                 const std::vector<std::string>& arguments,
                                                 const std::filesystem::path& working_directory,
                                                 const std::vector<std::string>& environment = {});

// The built program, as run_spritegif invokes it (its argv[0]).
std::filesystem::path spritegif_binary();
// A program that writes its arguments, one a line, on its standard output.
std::filesystem::path argument_echo_program();
#ifdef _WIN32
// A program that lists the file handles it holds, one a line: type, then path (Windows only).
std::filesystem::path handle_lister_program();
#endif
// The directory that holds the recording converter alone.
std::filesystem::path recording_converter_directory();

// Sets a variable of our own environment, for code run in process and the programs it starts.
void set_environment_variable(const std::string& name, const std::string& value);

// Runs spritegif-encode with the arguments in the working directory, its standard input read
// from the given file (by default the null device).
RunResult run_spritegif_encode(const std::vector<std::string>& arguments, const std::filesystem::path& working_directory,
                               const std::filesystem::path& standard_input = {});
std::filesystem::path spritegif_encode_binary();

// Whether the real netpbm converters (ppmtogif, giftopnm) are on PATH.
bool netpbm_available();
// Whether a program of that name is on PATH.
bool program_available(const std::string& name);
// Decodes a GIF with giftopnm into its PPM bytes.
Bytes decode_gif(const std::filesystem::path& gif);
// Decodes every image of a GIF with giftopnm -image=all: their PPMs, one after the other.
Bytes decode_gif_images(const std::filesystem::path& gif);

void write_file(const std::filesystem::path& path, const Bytes& bytes);
Bytes read_file(const std::filesystem::path& path);
// Puts a table's input files into the directory: runs their maker with the directory as its
// argument, or, where the maker is a folder (the benchmark's large files, which the build makes
// once for every test), copies the files it holds.
void make_inputs(const std::string& maker, const std::filesystem::path& directory);
std::string read_text(const std::filesystem::path& path);

// The P6 stream of a picture: header "P6\n<w> <h>\n255\n", then red, green, blue per pixel, top
// row first, from the palette of 768 bytes.
Bytes ppm_of(int width, int height, const std::vector<std::uint8_t>& indices_top_first, const Bytes& palette);

}  // namespace test_support
