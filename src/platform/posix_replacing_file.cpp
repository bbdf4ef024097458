// A file that is written whole before it takes the place of another.

#include "platform/platform.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/posix_files.hpp"

namespace spritegif {

namespace {

// Hidden, and short enough that it fits wherever the name that it replaces fits.
constexpr std::string_view temporary_name = ".spritegif-XXXXXX";
// As many links as the system follows in one path before it gives ELOOP.
constexpr int longest_link_chain = 40;
constexpr mode_t new_file_mode = 0666;  // narrowed by the umask
constexpr mode_t mode_bits = 07777;     // permissions with set-user-ID, set-group-ID and sticky

// The directory part of a path, with its last "/"; empty for a name in the current directory.
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

// The name that opening the path for writing reaches: the end of a chain of symbolic links, each
// relative one taken from the directory of its link. Nothing, with errno set, when the chain
// is too long or a link cannot be read.
std::optional<std::string> link_target(std::string path) {
    for (int links = 0;; ++links) {
        struct stat status{};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        if (links == longest_link_chain) {
            errno = ELOOP;
            return std::nullopt;
        }
        std::array<char, PATH_MAX> target{};
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return std::nullopt;
        if (static_cast<std::size_t>(length) == target.size()) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        const std::string_view leads_to(target.data(), static_cast<std::size_t>(length));
        path = leads_to.starts_with('/') ? std::string{leads_to} : directory_of(path) + std::string{leads_to};
    }
}

// Why renaming a file of ours onto target at the end would fail, as an errno value, or 0: a
// name too long for its directory, an existing file that the user may not write (which ">"
// refuses too), or another user's file in a sticky directory, which only its owner, the
// directory's or root may replace. Told before the images are read, not after.
int refusal_of_target(const std::string& target, const struct stat* existing) {
    const std::string directory = directory_of(target);
    const std::string folder = directory.empty() ? "." : directory;
    const long longest_name = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (target.size() >= PATH_MAX || (longest_name > 0 && target.size() - directory.size() > static_cast<std::size_t>(longest_name)))
        return ENAMETOOLONG;
    if (existing == nullptr) return 0;
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    struct stat folder_status{};
    const uid_t user = geteuid();
    if (stat(folder.c_str(), &folder_status) == 0 && (folder_status.st_mode & S_ISVTX) != 0 && user != 0 &&
        user != existing->st_uid && user != folder_status.st_uid)
        return EPERM;
    return 0;
}

mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// A step that failed, in the system's words.
SystemFailure failed() { return SystemFailure{std::strerror(errno)}; }

// The one file that exists now, for the end of the process.
ReplacingFile* existing_file = nullptr;

}  // namespace

ReplacingFile::ReplacingFile(const std::string& replaced_path) {
    const std::optional<std::string> target = link_target(replaced_path);
    if (!target) {
        creation_error_ = errno;
        return;
    }
    target_ = *target;
    struct stat status{};
    const bool exists = stat(target_.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        replaces_no_regular_file_ = true;
        return;
    }
    creation_error_ = refusal_of_target(target_, exists ? &status : nullptr);
    if (creation_error_ != 0) return;
    path_ = directory_of(target_) + std::string{temporary_name};
    // Interrupts wait from the creation until the handler knows the file.
    const InterruptsHeld held;
    const int descriptor = mkostemp(path_.data(), O_CLOEXEC);
    if (descriptor < 0) {
        creation_error_ = errno;
        return;
    }
    handle_ = descriptor;
    if (!posix::remove_on_interrupt(path_)) {
        unlink(path_.c_str());
        close(descriptor);
        handle_ = -1;
        creation_error_ = ENAMETOOLONG;
        return;
    }
    exists_ = true;
    existing_file = this;
    static const bool removed_at_exit = std::atexit(remove_at_exit) == 0;
    static_cast<void>(removed_at_exit);
}

ReplacingFile::~ReplacingFile() { remove(); }

SystemResult<Done> ReplacingFile::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return failed();
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return Done{};
}

SystemResult<Done> ReplacingFile::replace() {
    const int descriptor = static_cast<int>(handle_);
    struct stat status{};
    if (stat(target_.c_str(), &status) == 0) {
        // Root may give any group, others only one of their own; the file then keeps ours. The
        // mode comes after the group, since a change of group may clear the set-group-ID bit.
        if (fchown(descriptor, static_cast<uid_t>(-1), status.st_gid) != 0 && errno != EPERM) return failed();
        if (fchmod(descriptor, status.st_mode & mode_bits) != 0) return failed();
    } else if (fchmod(descriptor, new_file_mode & ~current_umask()) != 0) {
        return failed();
    }
    handle_ = -1;
    if (close(descriptor) != 0) return failed();
    const InterruptsHeld held;
    if (rename(path_.c_str(), target_.c_str()) != 0) return failed();
    posix::keep_on_interrupt();
    exists_ = false;
    existing_file = nullptr;
    return Done{};
}

std::string ReplacingFile::creation_reason() const { return std::strerror(creation_error_); }

void ReplacingFile::remove() {
    if (handle_ >= 0) close(static_cast<int>(handle_));
    handle_ = -1;
    if (!exists_) return;
    const InterruptsHeld held;
    unlink(path_.c_str());
    posix::keep_on_interrupt();
    exists_ = false;
    existing_file = nullptr;
}

void ReplacingFile::remove_at_exit() {
    if (existing_file != nullptr) existing_file->remove();
}

}  // namespace spritegif
