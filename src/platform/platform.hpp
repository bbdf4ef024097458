#pragma once

// The program's one view of the operating system. Each platform has its own implementation file,
// picked by the build; names are UTF-8 on every platform.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/byte_source.hpp"

namespace spritegif {

// Makes sure that no file of ours can become standard input, output or error (and so receive
// the report lines): where one of them is closed, it is opened on the null device. False when
// that cannot be done. Called before anything else is opened.
bool reopen_closed_standard_descriptors();

// Sets the process up before anything is written or opened: a child that stops reading, or a file-size
// limit, must not kill us but give write errors that we report; standard output and standard
// error carry our lines byte for byte. The converter gets the system's defaults.
void prepare_process();

// On an interrupt (SIGINT, SIGTERM or SIGHUP; on Windows a console's Ctrl+C, Ctrl+Break or
// close): end and wait for every running child, remove every output file in progress (a child's
// or one that write_whole_file is writing) and end as the interrupt would have ended us. A signal
// that was ignored when we started stays ignored.
void install_interrupt_handlers();

// Threads that may each have a child or a file of ours in progress at once, each one at a time.
// Past them, start_piped_child and write_whole_file fail on another thread.
// Room for every thread that converts an image (64 at most) and the main thread.
inline constexpr std::size_t most_output_threads = 72;

// Starts a thread that never runs the interrupt handler: it runs on the threads that existed
// before, where InterruptsHeld holds it.
std::thread start_thread_without_interrupts(std::function<void()> body);

// While one of these lives, interrupts wait, so that what is written meanwhile lands whole:
// an interrupt taken on another thread waits for it to end. One at a time on a thread.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

// For the thread that hands work to threads of start_thread_without_interrupts and waits for
// it: while one of these lives, this thread takes an interrupt only inside wait, never while it
// holds something (a lock of the allocator or of a stream) that another thread may need to end
// its InterruptsHeld, for which the interrupt waits.
class InterruptsOnlyWhileWaiting {
public:
    InterruptsOnlyWhileWaiting();
    ~InterruptsOnlyWhileWaiting();
    InterruptsOnlyWhileWaiting(const InterruptsOnlyWhileWaiting&) = delete;
    InterruptsOnlyWhileWaiting& operator=(const InterruptsOnlyWhileWaiting&) = delete;

    // condition.wait(lock, ready), taking interrupts while it waits.
    template <typename Ready>
    void wait(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, Ready ready) {
        while (!ready()) {
            allow();
            condition.wait(lock);
            hold();
        }
    }

    // Runs write, a write on standard error, taking interrupts meanwhile: a stalled reader may
    // keep it waiting. It must take no lock but the stream's, which no other thread takes.
    template <typename Write>
    void write_taking_interrupts(Write write) {
        allow();
        write();
        hold();
    }

private:
    void allow();
    void hold();
};

// Whether standard error is a terminal (on Windows a console), where a line can be drawn over.
bool standard_error_is_terminal();
// The columns of the terminal (or console window) on standard error; 0 where it says none.
std::size_t standard_error_columns();

// The command line as UTF-8 strings, argv[0] first.
std::vector<std::string> program_arguments(int argc, char** argv);
// The name by which the usage lines and the help call the program, from argv[0]: as it was
// called; on Windows, where that is a whole path, its last component without ".exe".
std::string program_name_of(const std::string& called);

// What a call that can fail gives: its value, or the system's reason why there is none ("No
// such file or directory"; on Windows the system's message text), kept with the result.
struct SystemFailure {
    std::string reason;
};
template <typename T>
class SystemResult {
public:
    SystemResult(T value) : value_(std::move(value)) {}
    SystemResult(SystemFailure failure) : reason_(std::move(failure.reason)) {}

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    // Why it failed; empty when it did not.
    const std::string& reason() const { return reason_; }

private:
    std::optional<T> value_;
    std::string reason_;
};
// The value of a call that gives nothing but success.
struct Done {};

// Binary streams on files named in UTF-8; a child never inherits them.
// Any readable file but a directory.
SystemResult<std::FILE*> open_file_for_reading(const std::string& path);
// Only a regular file: a FIFO, a device, a socket or a terminal is refused ("not a regular
// file"), and the open never waits for a FIFO's writer.
SystemResult<std::FILE*> open_regular_file_for_reading(const std::string& path);
// Created, or emptied when it exists; an existing FIFO without a reader fails at once instead of
// waiting for one.
SystemResult<std::FILE*> create_file_for_writing(const std::string& path);

// Which file a name or a stream stands for: equal for two names of one file, links included.
struct FileIdentity {
    std::uint64_t device;  // on Windows the volume's serial number
    std::uint64_t inode;   // on Windows the file index
    bool operator==(const FileIdentity&) const = default;
};

// A regular file read at any offset, as the walk reads a sprite file: each read and each size
// asks the system, so they give the file as it is then.
class FileSource final : public ByteSource {
public:
    // Only a regular file, as open_regular_file_for_reading opens.
    static SystemResult<std::unique_ptr<FileSource>> open_regular(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // A read that fails reads as the end of the file.
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> into) override;
    // 0 where the system cannot say.
    std::uint64_t size() override;
    std::optional<FileIdentity> identity() const;

private:
    explicit FileSource(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;  // the descriptor; on Windows the handle
};

// What write_whole_file and FileInProgress::create call with the identity of the file that the
// name reaches, before a byte of it is emptied or written: to refuse that file, it throws, and
// the throw comes out of the call with the file left as it was. On POSIX systems the file asked
// about is the one opened, so no other can take the name in between, and a new name is not
// looked up a second time while the folder is busy with other threads' new files.
using FileRefusal = std::function<void(const FileIdentity&)>;

// Creates the file (or empties it when it exists) and writes the bytes into it, for a file that
// we make ourselves, whole. Done when every byte went in and the file was closed; otherwise a
// file that was created is removed again (a full disk, a file-size limit). An existing FIFO
// without a reader fails at once. Until it returns, an interrupt removes the file; never called
// while a child that this thread started runs, whose output the interrupt removes instead.
SystemResult<Done> write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes,
                                    const FileRefusal& refuse = {});

// A file that we make ourselves and write as its bytes come (an animation, frame by frame), so
// that it is never held whole in memory: created, or emptied when it exists, as write_whole_file
// creates; bytes appended in order, and bytes already appended written again in their place, by
// seeking back. From its creation until close has closed it whole, an interrupt removes it, and
// so does its destruction: a file that failed or was given up is not left behind. One at a time
// on a thread, and not while that thread writes a whole file or runs a child.
class FileInProgress {
public:
    // The file that the name reaches is first shown to refuse, as write_whole_file shows it.
    static SystemResult<std::unique_ptr<FileInProgress>> create(const std::string& path, const FileRefusal& refuse = {});
    ~FileInProgress();
    FileInProgress(const FileInProgress&) = delete;
    FileInProgress& operator=(const FileInProgress&) = delete;

    // Bytes go to the system in pieces of up to write_piece bytes; a failure may come at a later
    // call than the bytes that caused it, and then every call after it fails too.
    SystemResult<Done> append(std::span<const std::uint8_t> bytes) {
        if (!failure_.empty()) return SystemFailure{failure_};
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        if (pending_.size() < write_piece) return Done{};
        return write_pending();
    }
    // Bytes that were appended, written again at their offset.
    SystemResult<Done> overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // The bytes appended so far.
    std::uint64_t size() const { return written_ + pending_.size(); }
    // Writes what is pending and closes the file: Done when every byte is in it; otherwise it is
    // removed. Once, as the last call.
    SystemResult<Done> close();

    static constexpr std::size_t write_piece = 1 << 16;

private:
    FileInProgress(std::string path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
    SystemResult<Done> write_pending();
    void remove();

    std::string path_;
    std::intptr_t handle_;  // the descriptor; on Windows the handle
    bool open_ = true;      // neither closed nor removed yet
    std::uint64_t written_ = 0;
    std::vector<std::uint8_t> pending_;
    std::string failure_;  // the reason of a write that failed; every later call gives it
};

// spritegif-encode's inputs. An image file opens as the C library's fopen opens it: any file
// that opens for reading but a folder ("is a folder"), a FIFO once a writer comes.
// Standard input is read as a binary stream, with nothing made of line ends.
SystemResult<std::FILE*> open_image_for_reading(const std::string& path);
std::FILE* binary_standard_input();

std::optional<FileIdentity> identity_of(std::FILE* stream);
// Nothing when no file goes by the name.
std::optional<FileIdentity> identity_of_path(const std::string& path);

// What a folder holds: every entry but "." and "..", by its name (UTF-8), in the system's order.
struct FolderEntry {
    enum class Kind {
        file,    // a regular file
        folder,
        link,    // a symbolic link (on Windows any reparse point), whatever it leads to
        other,   // a FIFO, a device, a socket
    };
    std::string name;
    Kind kind;
};
SystemResult<std::vector<FolderEntry>> list_folder(const std::string& path);
// Whether the path leads to a folder, links followed.
bool is_folder(const std::string& path);
// Makes the folder, and every folder above it that is missing. Done when it is there, made by
// us or not; a file of the name fails ("not a folder").
SystemResult<Done> make_folders(const std::string& path);

// A file name as the file system tells names apart: on Windows two names that differ only in
// case name one file, so they give one key; elsewhere the name is its own key.
std::string file_name_key(std::string_view name);

// The characters that end the directory part of a path: "/" on POSIX; "/", "\\" and the ":" of
// a drive on Windows.
std::string_view path_separators();

// The interpreter by whose rules a command that a user types on this platform is quoted.
enum class CommandInterpreter { posix_shell, windows_batch };
CommandInterpreter command_interpreter();

// A program that reads what we write into its standard input and whose standard output goes
// into a file that we created for it.
struct PipedChild {
    std::uintptr_t process;  // the platform's id or handle of it
    std::FILE* input;        // binary, buffered; the write end of the pipe
};

// What went wrong with a piped child, for a message that says so.
struct ChildFailure {
    enum class Kind {
        none,
        output_file,      // the output file could not be made
        start,            // the program could not be started
        exit_status,      // it exited with a status other than 0
        signal,           // a signal ended it
        stopped_reading,  // it exited with 0 but stopped reading before the end of our stream
        lost,             // its end could not be waited for
    };
    Kind kind = Kind::none;
    unsigned long number = 0;  // the exit status or the signal
    std::string reason;        // the system's words, for output_file, start and lost
};

// Whether a program of the name would be found on PATH by start_piped_child.
bool program_on_path(const char* name);

// Creates (or empties) output_path and starts arguments[0], looked up on PATH, with its standard
// input on a new pipe, its standard output on that file and its standard error ours; it inherits
// nothing else of ours. Returns nothing when the file cannot be made or the program cannot be
// started (filling failure, where given); a file that was created for a program that did not
// start is removed again. Until finish_piped_child, an interrupt ends the child and removes the
// file.
std::optional<PipedChild> start_piped_child(std::span<const char* const> arguments, const std::string& output_path,
                                            ChildFailure* failure = nullptr);

// Closes the child's input and waits for its end. True when everything written reached the
// pipe (a child that stops reading early breaks it) and the child exited with status 0;
// otherwise the output file is removed and failure, where given, says why.
bool finish_piped_child(PipedChild child, ChildFailure* failure = nullptr);

// A file written under a name of its own and then renamed into the place of another, so that
// the other is never seen half written and stays as it was until then (spritegif-encode's
// output). Its name is short and hidden, in the directory of the file that it replaces, so that
// a name near the file system's limit still leaves room for it. On POSIX, as with a shell's ">",
// a symbolic link leads to the file that is replaced (the link stays), and a link to nowhere to
// the file that is created. From its creation until it has taken the other's place, an interrupt
// removes it (see install_interrupt_handlers), and so do its destructor and the end of the
// process. One at a time, and not while a piped child runs.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& replaced_path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Why it could not be created, or could not take the other's place at the end (a name too
    // long, a file that the user may not write or replace), as the system's error number (errno;
    // on Windows its error code); or 0.
    int creation_error() const { return creation_error_; }
    // The same in the system's words.
    std::string creation_reason() const;
    // Whether the path leads to something other than a regular file or nothing (a directory,
    // a device, a FIFO), which is left alone: the file is then not created.
    bool replaces_no_regular_file() const { return replaces_no_regular_file_; }
    // Its own name, by which it may be read before it takes the other's place.
    const std::string& path() const { return path_; }

    // Fails when not every byte could be written.
    SystemResult<Done> write(std::span<const std::uint8_t> bytes);
    // Gives it the mode and, where we may set it, the group of the file it replaces (or the mode
    // of a new file of ours when there is none; on Windows the attributes: read-only, hidden,
    // system, archive, not indexed), closes it and renames it into that place. Fails when any
    // step fails; it then is still ours and is removed.
    SystemResult<Done> replace();

private:
    void remove();
    static void remove_at_exit();

    std::string target_;  // the file that is replaced or created, links followed
    std::string path_;
    std::intptr_t handle_ = -1;  // the descriptor; on Windows the handle; -1 for none
    int creation_error_ = 0;
    bool replaces_no_regular_file_ = false;
    bool exists_ = false;  // created and neither renamed nor removed yet
};

// Ends a child that is not to finish (as when a failure ends the conversion), waits for its end
// and removes its output file, as an interrupt does.
void abandon_piped_child(PipedChild child);

// Owns a started child until it is finished: destroyed before, as on the way out of a failure,
// it abandons the child.
class PipedChildGuard {
public:
    explicit PipedChildGuard(PipedChild child) : child_(child) {}
    ~PipedChildGuard() {
        if (child_) abandon_piped_child(*child_);
    }
    PipedChildGuard(const PipedChildGuard&) = delete;
    PipedChildGuard& operator=(const PipedChildGuard&) = delete;

    std::FILE* input() const { return child_->input; }
    // finish_piped_child, once.
    bool finish(ChildFailure* failure = nullptr) {
        const PipedChild child = *child_;
        child_.reset();
        return finish_piped_child(child, failure);
    }

private:
    std::optional<PipedChild> child_;
};

}  // namespace spritegif
