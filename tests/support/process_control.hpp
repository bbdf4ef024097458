#pragma once

// For tests that need more control over the run than run_spritegif gives: the program started
// in the background (to be signalled), or through /bin/sh (closed descriptors, a file-size
// limit), with a converter of the test's own first on PATH.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_spritegif.hpp"

namespace test_support {

// A directory holding a ppmtogif of the test's own: a shell script with the given text.
class ConverterDirectory {
public:
    explicit ConverterDirectory(const std::string& script) {
        const std::filesystem::path converter = directory_ / "ppmtogif";
        write_file(converter, Bytes(script.begin(), script.end()));
        std::filesystem::permissions(converter, std::filesystem::perms::owner_all);
    }
    const std::filesystem::path& path() const { return directory_.path(); }
    // PATH with this directory first, and a fixed locale.
    std::vector<std::string> environment() const {
        const char* path = std::getenv("PATH");
        return {"PATH=" + directory_.path().string() + (path != nullptr ? std::string{":"} + path : std::string{}),
                "LC_ALL=C"};
    }

private:
    ScratchDirectory directory_;
};

// Starts argv[0] (a path) in working_directory with standard input and output on /dev/null and
// standard error into stderr_path.
inline pid_t start_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const std::filesystem::path& working_directory,
                           const std::filesystem::path& stderr_path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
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
    return pid;
}

// The raw wait status of the process.
inline int wait_for_process(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return status;
}

struct ShellRunResult {
    int wait_status = 0;
    std::string standard_error;
};

// Runs `/bin/sh -c shell_command` with spritegif and the arguments as its $0, $1, ...; the
// command starts it with `exec "$0" "$@"` after changing what it needs.
inline ShellRunResult run_spritegif_through_shell(const std::string& shell_command,
                                                  const std::vector<std::string>& arguments,
                                                  const std::filesystem::path& working_directory,
                                                  const ConverterDirectory& converter) {
    std::vector<std::string> argv{"/bin/sh", "-c", shell_command, spritegif_binary().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ScratchDirectory capture;
    const pid_t pid = start_process(argv, converter.environment(), working_directory, capture / "stderr");
    ShellRunResult result;
    result.wait_status = wait_for_process(pid);
    result.standard_error = read_text(capture / "stderr");
    return result;
}

}  // namespace test_support
