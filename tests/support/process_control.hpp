#pragma once

// For tests that need more control over the run than run_spritegif gives: the program started
// in the background (to be signalled), or through /bin/sh (closed descriptors, a file-size
// limit), with a converter of the test's own first on PATH.

#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/process.hpp"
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

// Starts argv[0] (a path) in working_directory with the environment entries as its whole
// environment, standard input from stdin_path, standard output into stdout_path and standard
// error into stderr_path.
pid_t start_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                    const std::filesystem::path& working_directory, const std::filesystem::path& stderr_path,
                    const std::filesystem::path& stdout_path = null_device,
                    const std::filesystem::path& stdin_path = null_device);

// The raw wait status of the process.
int wait_for_process(pid_t pid);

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

// Runs argv[0] (a path) like start_process, with standard error on a new pseudo-terminal that
// passes every byte as written (no line-ending translation) and is columns wide (0: as the
// system makes it, which says no width), and returns what reached the terminal and the exit
// status (-1 when the program did not exit normally).
struct TerminalRunResult {
    int exit_status = -1;
    std::string terminal;
};
TerminalRunResult run_process_on_terminal(const std::vector<std::string>& argv,
                                          const std::vector<std::string>& environment,
                                          const std::filesystem::path& working_directory,
                                          const std::filesystem::path& stdout_path = null_device,
                                          unsigned short columns = 0);

}  // namespace test_support
