/*
 * Starts programs with posix_spawn and gives back their exit status and what they wrote. A run
 * fills a list of file actions, which the child carries out before it becomes the program, and
 * hands it to spawn, which destroys it. The child is then reaped once, through wait_for_process.
 * Standard error ends either in a scratch file, read after the program has ended, or on a
 * pseudo-terminal, read while it runs. The functions at the end answer small questions about the
 * system.
 */
#include "support/process.hpp"
#include "support/process_control.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace test_support {

namespace fs = std::filesystem;

namespace {

// Starts argv[0] with the environment and the file actions, which it then destroys.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            posix_spawn_file_actions_t& actions) {
    // The pointers borrow the strings of argv and environment, which outlive the call. posix_spawn
    // wants char* without const but does not write through them, and a null pointer ends each
    // list.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    pid_t pid = 0;
    // The error comes back as the result, not in errno. args[0] is taken as a path and not looked
    // up on PATH, so argv must have a first entry.
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    // Before the check, so that the throw does not leak the actions.
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

}  // namespace

pid_t start_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                    const fs::path& working_directory, const fs::path& stderr_path, const fs::path& stdout_path,
                    const fs::path& stdin_path) {
    // The child runs the actions in the order they are added here.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdin_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Last, so that relative paths of the three files above are still taken from our own directory
    // and not from working_directory.
    posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
    return spawn(argv, environment, actions);
}

// Reaps the process, so it may be called once for a pid. A signal that reaches us meanwhile only
// restarts the wait.
int wait_for_process(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return status;
}

RunResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      const fs::path& working_directory, const fs::path& stdout_path, const fs::path& stdin_path) {
    const ScratchDirectory capture;
    const fs::path stderr_path = capture / "stderr";
    // Standard output stays in stdout_path for the caller; only standard error is read back here,
    // before capture removes its directory.
    const int status =
        wait_for_process(start_process(argv, environment, working_directory, stderr_path, stdout_path, stdin_path));
    RunResult result;
    // An exit with 3 gives 3; a program killed by a signal has no exit status and gives -1.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.standard_error = read_text(stderr_path);
    return result;
}

namespace {

// Closes the descriptor with the object.
class Descriptor {
public:
    // Takes the result of open or posix_openpt as it is: a negative one throws before there is an
    // object to destroy.
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {
        if (descriptor_ < 0) throw std::runtime_error("cannot open a pseudo-terminal");
    }
    ~Descriptor() { reset(); }
    // Two owners would close the same number twice, the second time perhaps another file's.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }
    // May be called early: the descriptor becomes -1, and the destructor then has nothing to
    // close.
    void reset() {
        if (descriptor_ >= 0) close(descriptor_);
        descriptor_ = -1;
    }

private:
    int descriptor_;
};

}  // namespace

TerminalRunResult run_process_on_terminal(const std::vector<std::string>& argv,
                                          const std::vector<std::string>& environment,
                                          const fs::path& working_directory, const fs::path& stdout_path,
                                          unsigned short columns) {
    // O_NOCTTY keeps it from becoming our controlling terminal, O_CLOEXEC keeps the child from
    // inheriting this end. The other end can be opened only after grantpt and unlockpt.
    Descriptor controller(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (grantpt(controller.get()) != 0 || unlockpt(controller.get()) != 0)
        throw std::runtime_error("cannot set up a pseudo-terminal");
    Descriptor terminal(open(ptsname(controller.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios settings{};
    if (tcgetattr(terminal.get(), &settings) != 0) throw std::runtime_error("cannot read the terminal's settings");
    // With output processing on, a "\n" would arrive here as "\r\n".
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (tcsetattr(terminal.get(), TCSANOW, &settings) != 0) throw std::runtime_error("cannot set the terminal up");
    // Set before the program starts, so that its first look finds the width. With columns 0 the
    // call is skipped and the size stays as made.
    const winsize size{.ws_row = 24, .ws_col = columns, .ws_xpixel = 0, .ws_ypixel = 0};
    if (columns != 0 && ioctl(terminal.get(), TIOCSWINSZ, &size) != 0)
        throw std::runtime_error("cannot set the terminal's size");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, null_device, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The copy made by dup2 lacks close-on-exec, so the program keeps descriptor 2 while the
    // original closes.
    posix_spawn_file_actions_adddup2(&actions, terminal.get(), STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
    const pid_t pid = spawn(argv, environment, actions);

    // Once the program and its children have closed the terminal, reading it fails (EIO).
    terminal.reset();
    TerminalRunResult result;
    std::array<char, 4096> block{};
    // Read to the end before waiting: the terminal holds only a limited amount, and a program that
    // filled it would block for good while we waited for its exit.
    for (;;) {
        const ssize_t count = read(controller.get(), block.data(), block.size());
        if (count > 0) {
            result.terminal.append(block.data(), static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        break;
    }
    const int status = wait_for_process(pid);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// mkdtemp writes the unique name over the six X in place, and makes the directory with access for
// its owner alone.
fs::path make_unique_directory() {
    std::string pattern = (fs::temp_directory_path() / "spritegif-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string missing_file_reason() { return std::strerror(ENOENT); }

std::string folder_in_the_way_reason() { return std::strerror(EISDIR); }

std::string not_a_folder_reason() { return std::strerror(ENOTDIR); }

// The 1 replaces a value already set.
void set_environment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

// Gives the first obstacle found, so a run without root names just that one.
std::optional<std::string> why_not_as_nobody() {
    if (geteuid() != 0) return "running a program as nobody takes root";
    if (getpwnam("nobody") == nullptr || getgrnam("nogroup") == nullptr) return "there is no user nobody or group nogroup";
    if (!program_available("setpriv")) return "setpriv is not on PATH";
    return std::nullopt;
}

std::vector<std::string> as_nobody(const fs::path& program, const std::vector<std::string>& arguments) {
    // The program becomes $0 and the arguments "$@", so the shell does not split or expand them.
    // The shell is there to find setpriv on PATH, since argv[0] must be a path. Each exec replaces
    // the process, so the exit status or signal seen is the program's own.
    std::vector<std::string> argv{"/bin/sh", "-c", "exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- \"$0\" \"$@\"",
                                  program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

}  // namespace test_support
