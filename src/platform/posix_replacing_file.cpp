// A file that is written whole before it takes the place of another.

#include "platform/platform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix_files.hpp"

namespace spritegif {

namespace {

// Hidden, and short enough that it fits wherever the name that it replaces fits.
constexpr std::string_view temporary_name = ".spritegif-XXXXXX";
constexpr mode_t new_file_mode = 0666;  // narrowed by the umask

// The directory part of a path, with its last "/"; empty for a name in the current directory.
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The one file that exists now, for the end of the process.
ReplacingFile* existing_file = nullptr;

}  // namespace

ReplacingFile::ReplacingFile(const std::string& replaced_path) : target_(replaced_path) {
    path_ = directory_of(target_) + std::string{temporary_name};
    // Interrupts wait from the creation until the handler knows the file.
    const InterruptsHeld held;
    descriptor_ = mkostemp(path_.data(), O_CLOEXEC);
    if (descriptor_ < 0) {
        creation_error_ = errno;
        return;
    }
    if (!posix::remove_on_interrupt(path_)) {
        unlink(path_.c_str());
        close(descriptor_);
        descriptor_ = -1;
        creation_error_ = ENAMETOOLONG;
        return;
    }
    exists_ = true;
    existing_file = this;
    static const bool removed_at_exit = std::atexit(remove_at_exit) == 0;
    static_cast<void>(removed_at_exit);
}

ReplacingFile::~ReplacingFile() { remove(); }

bool ReplacingFile::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

bool ReplacingFile::replace() {
    if (fchmod(descriptor_, new_file_mode & ~current_umask()) != 0) return false;
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (close(descriptor) != 0) return false;
    const InterruptsHeld held;
    if (rename(path_.c_str(), target_.c_str()) != 0) return false;
    posix::keep_on_interrupt();
    exists_ = false;
    existing_file = nullptr;
    return true;
}

void ReplacingFile::remove() {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = -1;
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
