#include "support/run_spritegif.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace test_support {

namespace fs = std::filesystem;

namespace {

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string{} : std::string{value};
}

// Runs a program with the given argv and environment; returns its exit status (or -1) and what
// it wrote on standard error. Standard output goes to stdout_path.
RunResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      const fs::path& working_directory, const fs::path& stdout_path) {
    const ScratchDirectory capture;
    const fs::path stderr_path = capture / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());

    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    pid_t pid = 0;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    RunResult result;
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.standard_error = read_text(stderr_path);
    return result;
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "spritegif-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDirectory::files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(path_))
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), path_).string());
    std::sort(names.begin(), names.end());
    return names;
}

RunResult run_spritegif(const std::vector<std::string>& arguments, const fs::path& working_directory,
                        Converter converter, const std::vector<std::string>& environment) {
    std::vector<std::string> argv{SPRITEGIF_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    std::string path = environment_value("PATH");
    if (converter == Converter::recording) path = std::string{RECORDING_CONVERTER_DIR} + ":" + path;
    // One directory that does not exist: no program at all is found on this PATH.
    if (converter == Converter::none) path = (fs::path{SPRITEGIF_BINARY}.parent_path() / "no-converter-here").string();
    std::vector<std::string> env{"PATH=" + path, "LC_ALL=C"};
    env.insert(env.end(), environment.begin(), environment.end());

    const ScratchDirectory capture;
    return run_process(argv, env, working_directory, capture / "stdout");
}

RunResult run_spritegif_with_converter(const std::string& converter_script, const std::vector<std::string>& arguments,
                                       const fs::path& working_directory, const std::vector<std::string>& environment) {
    const ScratchDirectory converter_directory;
    const fs::path converter = converter_directory / "ppmtogif";
    write_file(converter, Bytes(converter_script.begin(), converter_script.end()));
    fs::permissions(converter, fs::perms::owner_all);

    std::vector<std::string> argv{SPRITEGIF_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env{"PATH=" + converter_directory.path().string() + ":" + environment_value("PATH"), "LC_ALL=C"};
    env.insert(env.end(), environment.begin(), environment.end());

    const ScratchDirectory capture;
    return run_process(argv, env, working_directory, capture / "stdout");
}

fs::path spritegif_binary() { return SPRITEGIF_BINARY; }

bool netpbm_available() {
    return std::system("command -v ppmtogif >/dev/null 2>&1 && command -v giftopnm >/dev/null 2>&1") == 0;
}

Bytes decode_gif(const fs::path& gif) {
    const ScratchDirectory capture;
    const fs::path output = capture / "decoded.ppm";
    const RunResult result = run_process({"/bin/sh", "-c", "exec giftopnm \"$0\"", gif.string()},
                                         {"PATH=" + environment_value("PATH")}, capture.path(), output);
    if (result.exit_status != 0) throw std::runtime_error("giftopnm failed: " + result.standard_error);
    return read_file(output);
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const fs::path& path) {
    const Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

Bytes ppm_of(int width, int height, const std::vector<std::uint8_t>& indices_top_first, const Bytes& palette) {
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes ppm(header.begin(), header.end());
    for (const std::uint8_t index : indices_top_first)
        for (int component = 0; component < 3; ++component) ppm.push_back(palette.at(std::size_t{index} * 3 + static_cast<std::size_t>(component)));
    return ppm;
}

}  // namespace test_support
