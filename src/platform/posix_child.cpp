// Child processes, files that we write ourselves, and interrupts: an interrupt has to end the
// child that is converting and remove the file that it or we write (or a file being written to
// replace another), so all of them live here.

#include "platform/platform.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix_files.hpp"
#include "platform/thread_slots.hpp"

extern char** environ;

namespace spritegif {

namespace {

constexpr std::array interrupt_signals = {SIGINT, SIGTERM, SIGHUP};
// Where posix_spawnp looks for a program when there is no PATH.
constexpr std::string_view default_program_path = "/bin:/usr/bin";

// What an interrupt has to undo, kept where the handler may read it without a lock: for each
// thread that converts, the child that is running (0 when none) and the file that it or we
// write. A thread takes a slot at its first use; one of start_thread_without_interrupts gives it
// back when its body ends. A path of PATH_MAX bytes or more cannot be opened, so every output
// name fits the buffer.
struct InterruptSlot {
    std::atomic<bool> taken{false};
    std::atomic<pid_t> child{0};
    std::atomic<bool> output_in_progress{false};
    std::array<char, PATH_MAX> output_name{};
};
std::array<InterruptSlot, most_output_threads> interrupt_slots;
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<int>::is_always_lock_free);

thread_local InterruptSlot* claimed_slot = nullptr;

InterruptSlot* own_slot() { return claim_slot(interrupt_slots, claimed_slot); }
void give_back_slot() { release_slot(claimed_slot); }

// The holds open on every thread, and whether the handler has begun. A hold on a thread that
// does not take the interrupt (the handler runs on the main thread) is waited for by the
// handler, and none begins after it: what it finds in the slots is then all there is.
std::atomic<int> open_holds{0};
std::atomic<bool> interrupting{false};
// How long the handler sleeps between looks at the holds, in milliseconds.
constexpr int hold_poll_interval = 1;

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : interrupt_signals) sigaddset(&set, signal_number);
    return set;
}

sigset_t current_signal_mask() {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return mask;
}

// Taken before main, on the thread that starts the program: a child starts with it, whichever
// of our threads starts the child.
const sigset_t startup_signal_mask = current_signal_mask();

thread_local sigset_t mask_before_hold;
thread_local sigset_t mask_before_waiting;

// Async-signal-safe calls only. The signal is blocked while its handler runs: raised again with
// the default action restored it waits, and ends the process as soon as it is unblocked.
void end_interrupted_conversion(int signal_number) {
    interrupting.store(true);
    while (open_holds.load() != 0) poll(nullptr, 0, hold_poll_interval);
    for (const InterruptSlot& slot : interrupt_slots) {
        const pid_t child = slot.child.load();
        if (child > 0) kill(child, SIGTERM);
    }
    for (const InterruptSlot& slot : interrupt_slots) {
        const pid_t child = slot.child.load();
        if (child <= 0) continue;
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (const InterruptSlot& slot : interrupt_slots)
        if (slot.output_in_progress.load()) unlink(slot.output_name.data());
    struct sigaction default_action{};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    sigset_t this_signal;
    sigemptyset(&this_signal);
    sigaddset(&this_signal, signal_number);
    raise(signal_number);
    pthread_sigmask(SIG_UNBLOCK, &this_signal, nullptr);
}

// Starts argv[0] from PATH on the two descriptors; the error number of the step that failed, or
// 0. Every posix_spawn* call returns its error number rather than setting errno. The child
// starts with the signal mask that the program started with, and with the default action
// for the signals that we ignore (an ignored signal stays ignored across exec; caught ones do
// not).
int spawn(pid_t& pid, const char* const* argv, int input_fd, int output_fd, const sigset_t& child_mask) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int error = posix_spawn_file_actions_init(&actions);
    if (error != 0) return error;
    error = posix_spawnattr_init(&attributes);
    if (error != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return error;
    }
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    sigaddset(&default_signals, SIGXFSZ);
    error = posix_spawn_file_actions_adddup2(&actions, input_fd, STDIN_FILENO);
    if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &default_signals);
    if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &child_mask);
    if (error == 0) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (error == 0)
        error = posix_spawnp(&pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// Called with interrupts held, by a thread that has its slot.
void forget_output() {
    posix::keep_on_interrupt();
    claimed_slot->child.store(0);
}

// Writes everything, through short writes and interrupted ones.
bool write_all(int descriptor, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool posix::remove_on_interrupt(const std::string& path) {
    InterruptSlot* const slot = own_slot();
    if (slot == nullptr || path.size() >= slot->output_name.size()) return false;
    std::memcpy(slot->output_name.data(), path.c_str(), path.size() + 1);
    slot->output_in_progress.store(true);
    return true;
}

void posix::keep_on_interrupt() {
    if (claimed_slot != nullptr) claimed_slot->output_in_progress.store(false);
}

InterruptsHeld::InterruptsHeld() {
    const sigset_t set = interrupt_set();
    pthread_sigmask(SIG_BLOCK, &set, &mask_before_hold);
    open_holds.fetch_add(1);
    // The handler has begun on another thread and ends the process: nothing more may start.
    if (interrupting.load()) {
        open_holds.fetch_sub(1);
        for (;;) pause();
    }
}

InterruptsHeld::~InterruptsHeld() {
    open_holds.fetch_sub(1);
    pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

InterruptsOnlyWhileWaiting::InterruptsOnlyWhileWaiting() {
    const sigset_t set = interrupt_set();
    pthread_sigmask(SIG_BLOCK, &set, &mask_before_waiting);
}

InterruptsOnlyWhileWaiting::~InterruptsOnlyWhileWaiting() { allow(); }

void InterruptsOnlyWhileWaiting::allow() { pthread_sigmask(SIG_SETMASK, &mask_before_waiting, nullptr); }

void InterruptsOnlyWhileWaiting::hold() {
    const sigset_t set = interrupt_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool program_on_path(const char* name) {
    const auto runnable = [](const std::string& candidate) {
        struct stat status{};
        return stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(candidate.c_str(), X_OK) == 0;
    };
    if (std::strchr(name, '/') != nullptr) return runnable(name);
    // posix_spawnp's search: the directories of PATH in their order, an empty one being the
    // current directory, and without PATH the system's own.
    const char* path = std::getenv("PATH");
    const std::string_view directories = path != nullptr ? path : default_program_path;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(directories.find(':', start), directories.size());
        const std::string_view directory = directories.substr(start, end - start);
        if (runnable((directory.empty() ? std::string{"."} : std::string{directory}) + '/' + name)) return true;
        if (end == directories.size()) return false;
        start = end + 1;
    }
}

std::optional<PipedChild> start_piped_child(std::span<const char* const> arguments, const std::string& output_path,
                                            ChildFailure* failure) {
    const auto fail_with = [&](ChildFailure::Kind kind, std::string reason) {
        if (failure != nullptr) *failure = ChildFailure{kind, 0, std::move(reason)};
    };
    InterruptSlot* const slot = own_slot();
    if (slot == nullptr) {
        fail_with(ChildFailure::Kind::start, std::strerror(EAGAIN));
        return std::nullopt;
    }
    if (output_path.size() >= slot->output_name.size()) {
        fail_with(ChildFailure::Kind::output_file, std::strerror(ENAMETOOLONG));
        return std::nullopt;
    }
    // Held from the creation of the file until the child's pid is known, so that an interrupt
    // always finds both or neither.
    const InterruptsHeld held;
    const SystemResult<int> created = posix::create_file_descriptor(output_path);
    if (!created) {
        fail_with(ChildFailure::Kind::output_file, created.reason());
        return std::nullopt;
    }
    const int output_fd = *created;
    posix::remove_on_interrupt(output_path);

    std::vector<const char*> argv(arguments.begin(), arguments.end());
    argv.push_back(nullptr);
    std::optional<PipedChild> child;
    int error = 0;
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) == 0) {
        std::FILE* input = fdopen(pipe_fds[1], "wb");
        pid_t pid = 0;
        if (input == nullptr) {
            error = errno;
            close(pipe_fds[1]);
        } else if ((error = spawn(pid, argv.data(), pipe_fds[0], output_fd, startup_signal_mask)) == 0) {
            child = PipedChild{static_cast<std::uintptr_t>(pid), input};
            slot->child.store(pid);
        } else {
            std::fclose(input);
        }
        close(pipe_fds[0]);
    } else {
        error = errno;
    }
    close(output_fd);
    if (!child) {
        fail_with(ChildFailure::Kind::start, std::strerror(error));
        unlink(output_path.c_str());
        forget_output();
    }
    return child;
}

bool finish_piped_child(PipedChild child, ChildFailure* failure) {
    // fclose writes what is still buffered; a pipe without a reader fails that write or an
    // earlier one.
    const bool written = !std::ferror(child.input);
    const bool closed = std::fclose(child.input) == 0;
    // Wait without reaping, then reap and forget the child with interrupts held: the handler
    // must never signal or wait for a pid that may already belong to another process.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(child.process), &info, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR) break;
    }
    const InterruptsHeld held;
    int status = 0;
    int wait_error = 0;
    bool exited = false;
    while (!exited) {
        if (waitpid(static_cast<pid_t>(child.process), &status, 0) >= 0)
            exited = true;
        else if (errno != EINTR) {
            wait_error = errno;
            break;
        }
    }
    ChildFailure found;
    if (!exited)
        found = {ChildFailure::Kind::lost, 0, std::strerror(wait_error)};
    else if (WIFSIGNALED(status))
        found = {ChildFailure::Kind::signal, static_cast<unsigned long>(WTERMSIG(status)), {}};
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        found = {ChildFailure::Kind::exit_status, static_cast<unsigned long>(WEXITSTATUS(status)), {}};
    else if (!written || !closed)
        found = {ChildFailure::Kind::stopped_reading, 0, {}};
    const bool converted = found.kind == ChildFailure::Kind::none;
    if (!converted) unlink(claimed_slot->output_name.data());
    forget_output();
    if (failure != nullptr) *failure = std::move(found);
    return converted;
}

void abandon_piped_child(PipedChild child) {
    const InterruptsHeld held;
    const auto pid = static_cast<pid_t>(child.process);
    kill(pid, SIGTERM);
    std::fclose(child.input);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    unlink(claimed_slot->output_name.data());
    forget_output();
}

SystemResult<Done> write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes, const FileRefusal& refuse) {
    const InterruptSlot* const slot = own_slot();
    if (slot == nullptr || path.size() >= slot->output_name.size())
        return SystemFailure{std::strerror(slot == nullptr ? EAGAIN : ENAMETOOLONG)};
    int descriptor = -1;
    {
        // Held from the creation of the file until its name is known to the handler.
        const InterruptsHeld held;
        const SystemResult<int> created = posix::create_file_descriptor(path, refuse);
        if (!created) return SystemFailure{created.reason()};
        descriptor = *created;
        posix::remove_on_interrupt(path);
    }
    SystemFailure failure;
    const bool written = write_all(descriptor, bytes);
    if (!written) failure.reason = std::strerror(errno);
    const bool closed = close(descriptor) == 0;
    if (written && !closed) failure.reason = std::strerror(errno);
    const InterruptsHeld held;
    if (!written || !closed) unlink(path.c_str());
    posix::keep_on_interrupt();
    if (!written || !closed) return failure;
    return Done{};
}

SystemResult<std::unique_ptr<FileInProgress>> FileInProgress::create(const std::string& path, const FileRefusal& refuse) {
    const InterruptSlot* const slot = own_slot();
    if (slot == nullptr || path.size() >= slot->output_name.size())
        return SystemFailure{std::strerror(slot == nullptr ? EAGAIN : ENAMETOOLONG)};
    // Held from the creation of the file until its name is known to the handler.
    const InterruptsHeld held;
    const SystemResult<int> created = posix::create_file_descriptor(path, refuse);
    if (!created) return SystemFailure{created.reason()};
    posix::remove_on_interrupt(path);
    return std::unique_ptr<FileInProgress>{new FileInProgress{path, *created}};
}

FileInProgress::~FileInProgress() { remove(); }

SystemResult<Done> FileInProgress::write_pending() {
    if (failure_.empty() && !write_all(static_cast<int>(handle_), pending_)) failure_ = std::strerror(errno);
    if (!failure_.empty()) return SystemFailure{failure_};
    written_ += pending_.size();
    pending_.clear();
    return Done{};
}

SystemResult<Done> FileInProgress::overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    const SystemResult<Done> flushed = write_pending();
    if (!flushed) return flushed;
    const auto descriptor = static_cast<int>(handle_);
    while (!bytes.empty()) {
        const ssize_t done = pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            failure_ = std::strerror(errno);
            return SystemFailure{failure_};
        }
        bytes = bytes.subspan(static_cast<std::size_t>(done));
        offset += static_cast<std::uint64_t>(done);
    }
    return Done{};
}

SystemResult<Done> FileInProgress::close() {
    const SystemResult<Done> flushed = write_pending();
    if (!flushed) {
        remove();
        return flushed;
    }
    const InterruptsHeld held;
    open_ = false;
    if (::close(static_cast<int>(handle_)) != 0) {
        SystemFailure failure{std::strerror(errno)};
        unlink(path_.c_str());
        posix::keep_on_interrupt();
        return failure;
    }
    posix::keep_on_interrupt();
    return Done{};
}

void FileInProgress::remove() {
    if (!open_) return;
    const InterruptsHeld held;
    open_ = false;
    ::close(static_cast<int>(handle_));
    unlink(path_.c_str());
    posix::keep_on_interrupt();
}

std::thread start_thread_without_interrupts(std::function<void()> body) {
    // A new thread starts with the mask of the thread that starts it.
    struct MaskRestored {
        sigset_t previous;
        ~MaskRestored() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    } restored{};
    const sigset_t set = interrupt_set();
    pthread_sigmask(SIG_BLOCK, &set, &restored.previous);
    return std::thread([body = std::move(body)] {
        body();
        give_back_slot();
    });
}

void install_interrupt_handlers() {
    struct sigaction action{};
    action.sa_handler = end_interrupted_conversion;
    action.sa_mask = interrupt_set();  // one interrupt at a time
    action.sa_flags = SA_RESTART;
    for (const int signal_number : interrupt_signals) {
        struct sigaction previous{};
        sigaction(signal_number, nullptr, &previous);
        // A caller that ignores the signal (nohup, a background job) means it to stay ignored.
        if (previous.sa_handler != SIG_IGN) sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace spritegif
