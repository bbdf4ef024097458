#include "platform/child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

extern char** environ;

namespace spritegif {

namespace {

constexpr mode_t new_file_mode = 0666;  // narrowed by the umask

// Starts argv[0] from PATH on the two descriptors; false when any step fails. Every posix_spawn*
// call returns its error number (0 for success) rather than setting errno.
bool spawn(pid_t& pid, const char* const* argv, int input_fd, int output_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // We ignore SIGPIPE, and an ignored signal stays ignored across exec: give the child
    // the default back.
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    sigaddset(&default_signals, SIGXFSZ);
    bool ready = posix_spawn_file_actions_adddup2(&actions, input_fd, STDIN_FILENO) == 0 &&
                 posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO) == 0 &&
                 posix_spawnattr_setsigdefault(&attributes, &default_signals) == 0 &&
                 posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF) == 0;
    if (ready)
        ready = posix_spawnp(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv),
                             environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return ready;
}

}  // namespace

std::optional<PipedChild> start_piped_child(std::span<const char* const> arguments,
                                            const std::string& output_path) {
    const int output_fd = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, new_file_mode);
    if (output_fd < 0) return std::nullopt;

    std::vector<const char*> argv(arguments.begin(), arguments.end());
    argv.push_back(nullptr);
    std::optional<PipedChild> child;
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) == 0) {
        std::FILE* input = fdopen(pipe_fds[1], "wb");
        pid_t pid = 0;
        if (input == nullptr)
            close(pipe_fds[1]);
        else if (spawn(pid, argv.data(), pipe_fds[0], output_fd))
            child = PipedChild{pid, input};
        else
            std::fclose(input);
        close(pipe_fds[0]);
    }
    close(output_fd);
    if (!child) unlink(output_path.c_str());
    return child;
}

bool finish_piped_child(PipedChild child) {
    // fclose writes what is still buffered; a pipe without a reader fails that write or an
    // earlier one.
    const bool written = !std::ferror(child.input);
    const bool closed = std::fclose(child.input) == 0;
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return written && closed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ignore_write_signals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace spritegif
