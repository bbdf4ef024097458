/*
 * Opens, creates, identifies and lists files through POSIX calls, and answers small questions
 * about the process's terminal and arguments. A call that can explain its failure returns a
 * SystemFailure with errno as text or a fixed phrase, and that text is taken before a close can
 * change errno. Where a descriptor is opened with O_NONBLOCK, the flag serves the open alone and
 * is cleared before the descriptor is handed out. Both openers of regular files go through
 * open_regular_descriptor; one wraps the result in a stdio stream, the other in a FileSource that
 * closes it.
 */
#include "platform/platform.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/posix_files.hpp"

namespace spritegif {

namespace {

constexpr int last_standard_descriptor = STDERR_FILENO;
constexpr mode_t new_file_mode = 0666;  // narrowed by the umask
constexpr mode_t new_folder_mode = 0777;  // narrowed by the umask

// An inode number is unique only within its device, so both are needed. Hard links to one file
// share an identity.
FileIdentity identity_from(const struct stat& status) {
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

SystemResult<int> posix::create_file_descriptor(const std::string& path, const FileRefusal& refuse) {
    // A file that may be refused is emptied only once it is not.
    const int emptied = refuse ? 0 : O_TRUNC;
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | emptied | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, new_file_mode);
    if (descriptor < 0) return SystemFailure{std::strerror(errno)};
    // The text is built before close, which may set errno itself.
    const auto failed = [descriptor] {
        SystemFailure failure{std::strerror(errno)};
        close(descriptor);
        return failure;
    };
    if (refuse) {
        // Asks the open descriptor, not the path, so the file judged is the one emptied below even
        // if the path is renamed meanwhile.
        struct stat status{};
        if (fstat(descriptor, &status) != 0) return failed();
        // A refusal arrives as an exception. Nothing owns the descriptor yet, so it is closed
        // here, and an existing file keeps its bytes.
        try {
            refuse(identity_from(status));
        } catch (...) {
            close(descriptor);
            throw;
        }
        // As O_TRUNC would: only a regular file has bytes to drop.
        if (S_ISREG(status.st_mode) && status.st_size > 0 && ftruncate(descriptor, 0) != 0) return failed();
    }
    // Left non-blocking, a full pipe would fail a write with EAGAIN, which the callers' write
    // loops take for an error.
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) return failed();
    return descriptor;
}

// With these signals ignored, a write to a pipe without a reader fails with EPIPE and one past the
// file size limit with EFBIG, instead of ending the process before it can clean up. Children get
// the default actions back in spawn.
void prepare_process() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// Has to run before other files are opened: one of them could otherwise land on descriptor 2 and
// receive the error messages. No O_CLOEXEC here, since children inherit the standard descriptors.
bool reopen_closed_standard_descriptors() {
    for (int descriptor = STDIN_FILENO; descriptor <= last_standard_descriptor; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
        // open takes the lowest free descriptor, which is this one: those below are open.
        const int opened = open("/dev/null", O_RDWR);
        // Either open failed (-1) or the number was not the expected one; a stray descriptor is
        // closed.
        if (opened != descriptor) {
            if (opened >= 0) close(opened);
            return false;
        }
    }
    return true;
}

// The "e" in the mode sets close-on-exec. fopen can open a folder for reading and only the first
// read would fail, so folders are turned down here.
SystemResult<std::FILE*> open_file_for_reading(const std::string& path) {
    std::FILE* stream = std::fopen(path.c_str(), "rbe");
    if (stream == nullptr) return SystemFailure{std::strerror(errno)};
    struct stat status{};
    if (fstat(fileno(stream), &status) != 0 || S_ISDIR(status.st_mode)) {
        // status starts zeroed, so after a failed fstat it does not look like a folder and errno
        // gives the reason.
        SystemFailure failure{std::strerror(S_ISDIR(status.st_mode) ? EISDIR : errno)};
        std::fclose(stream);
        return failure;
    }
    return stream;
}

namespace {

// A read descriptor (close-on-exec) of a regular file alone, or the reason why there is none.
SystemResult<int> open_regular_descriptor(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_NOCTTY keeps a terminal
    // from becoming ours.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return SystemFailure{std::strerror(errno)};
    SystemFailure failure;
    struct stat status{};
    if (fstat(descriptor, &status) != 0) {
        failure.reason = std::strerror(errno);
    } else if (S_ISDIR(status.st_mode)) {
        failure.reason = std::strerror(EISDIR);
    } else if (!S_ISREG(status.st_mode)) {
        failure.reason = "not a regular file";
    } else {
        const int flags = fcntl(descriptor, F_GETFL);
        if (flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0) return descriptor;
        failure.reason = std::strerror(errno);
    }
    // Reached by every failure after the open, with the reason already in text.
    close(descriptor);
    return failure;
}

}  // namespace

SystemResult<std::FILE*> open_regular_file_for_reading(const std::string& path) {
    const SystemResult<int> opened = open_regular_descriptor(path);
    if (!opened) return SystemFailure{opened.reason()};
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    std::FILE* stream = fdopen(*opened, "rb");
    if (stream != nullptr) return stream;
    SystemFailure failure{std::strerror(errno)};
    close(*opened);
    return failure;
}

SystemResult<std::unique_ptr<FileSource>> FileSource::open_regular(const std::string& path) {
    const SystemResult<int> opened = open_regular_descriptor(path);
    if (!opened) return SystemFailure{opened.reason()};
    return std::unique_ptr<FileSource>{new FileSource{*opened}};
}

FileSource::~FileSource() { close(static_cast<int>(handle_)); }

// pread leaves the file position alone, so calls may come in any order. A short count means the
// end of the file or an error. Asked for 100 bytes at offset 950 of a 1000-byte file, the first
// pread gives 50, the next 0, and 50 is returned.
std::size_t FileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> into) {
    std::size_t delivered = 0;
    while (delivered < into.size()) {
        const ssize_t got = pread(static_cast<int>(handle_), into.data() + delivered, into.size() - delivered,
                                  static_cast<off_t>(offset + delivered));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        delivered += static_cast<std::size_t>(got);
    }
    return delivered;
}

// 0 stands for an empty file and for a failed fstat alike.
std::uint64_t FileSource::size() {
    struct stat status{};
    if (fstat(static_cast<int>(handle_), &status) != 0 || status.st_size < 0) return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<FileIdentity> FileSource::identity() const {
    struct stat status{};
    if (fstat(static_cast<int>(handle_), &status) != 0) return std::nullopt;
    return identity_from(status);
}

SystemResult<std::FILE*> create_file_for_writing(const std::string& path) {
    const SystemResult<int> created = posix::create_file_descriptor(path);
    if (!created) return SystemFailure{created.reason()};
    const int descriptor = *created;
    std::FILE* stream = fdopen(descriptor, "wb");
    if (stream == nullptr) {
        SystemFailure failure{std::strerror(errno)};
        close(descriptor);
        return failure;
    }
    return stream;
}

// Unlike open_file_for_reading, it reports a folder in its own words and still returns the stream
// when fstat fails.
SystemResult<std::FILE*> open_image_for_reading(const std::string& path) {
    std::FILE* stream = std::fopen(path.c_str(), "rbe");
    if (stream == nullptr) return SystemFailure{std::strerror(errno)};
    struct stat status{};
    if (fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(stream);
        return SystemFailure{"is a folder"};
    }
    return stream;
}

// Line ends are bytes like any other here.
std::FILE* binary_standard_input() { return stdin; }

std::optional<FileIdentity> identity_of(std::FILE* stream) {
    struct stat status{};
    if (fstat(fileno(stream), &status) != 0) return std::nullopt;
    return identity_from(status);
}

// stat follows symbolic links, so a link has the identity of its target.
std::optional<FileIdentity> identity_of_path(const std::string& path) {
    struct stat status{};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return identity_from(status);
}

namespace {

struct FolderCloser {
    void operator()(DIR* folder) const { closedir(folder); }
};

FolderEntry::Kind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FolderEntry::Kind::file;
    if (S_ISDIR(mode)) return FolderEntry::Kind::folder;
    if (S_ISLNK(mode)) return FolderEntry::Kind::link;
    return FolderEntry::Kind::other;
}

}  // namespace

SystemResult<std::vector<FolderEntry>> list_folder(const std::string& path) {
    const std::unique_ptr<DIR, FolderCloser> folder{opendir(path.c_str())};
    if (!folder) return SystemFailure{std::strerror(errno)};
    std::vector<FolderEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // is cleared before each call.
        errno = 0;
        const dirent* entry = readdir(folder.get());
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // The entry itself, not what a link leads to; not every file system fills d_type.
        struct stat status{};
        if (fstatat(dirfd(folder.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return SystemFailure{std::strerror(errno)};
        // The name is copied because d_name may be overwritten by the next readdir.
        entries.push_back({std::string{name}, kind_of(status.st_mode)});
    }
    if (errno != 0) return SystemFailure{std::strerror(errno)};
    return entries;
}

bool is_folder(const std::string& path) {
    struct stat status{};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Tries the whole path first and climbs only when a parent is missing. With only "a" present,
// "a/b/c" gives ENOENT, the call for "a/b" makes that, and the second mkdir makes "a/b/c".
SystemResult<Done> make_folders(const std::string& path) {
    if (mkdir(path.c_str(), new_folder_mode) == 0) return Done{};
    // Saved because the stat in is_folder may overwrite errno.
    const int error = errno;
    if (is_folder(path)) return Done{};
    if (error == EEXIST) return SystemFailure{"not a folder"};
    if (error != ENOENT) return SystemFailure{std::strerror(error)};
    // A folder above is missing: the part before the last name, separators after it left out.
    const std::size_t end = path.find_last_not_of('/');
    // For "out//b/", end is 5 (the "b"), cut is 4 and parent_end is 2, so the parent is "out".
    // Each parent is shorter than its path, which ends the recursion.
    const std::size_t cut = end == std::string::npos ? std::string::npos : path.find_last_of('/', end);
    if (cut == std::string::npos) return SystemFailure{std::strerror(ENOENT)};
    const std::size_t parent_end = path.find_last_not_of('/', cut);
    if (parent_end == std::string::npos) return SystemFailure{std::strerror(ENOENT)};
    const SystemResult<Done> parent = make_folders(path.substr(0, parent_end + 1));
    if (!parent) return parent;
    // Another process may make it meanwhile, which is as good.
    if (mkdir(path.c_str(), new_folder_mode) == 0) return Done{};
    const int again = errno;
    if (is_folder(path)) return Done{};
    return SystemFailure{std::strerror(again)};
}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

// 0 means that the width is unknown, as when standard error is not a terminal.
std::size_t standard_error_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

std::vector<std::string> program_arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::string program_name_of(const std::string& called) { return called; }

// The name is its own key, so names that differ only in case stay distinct.
std::string file_name_key(std::string_view name) { return std::string{name}; }

std::string_view path_separators() { return "/"; }

CommandInterpreter command_interpreter() { return CommandInterpreter::posix_shell; }

}  // namespace spritegif
