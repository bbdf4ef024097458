// A file that is written whole before it takes the place of another.

#include "platform/platform.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/win32_files.hpp"

namespace spritegif {

namespace {

// Short enough that it fits wherever the name that it replaces fits; the X are replaced.
constexpr std::string_view temporary_name = ".spritegif-XXXXXX";
constexpr int most_name_tries = 100;
// The longest name in a directory, in UTF-16 units, on every file system of today's Windows.
constexpr std::size_t longest_name = 255;
constexpr std::size_t longest_file_write = 1 << 30;  // WriteFile counts in 32 bits
// What a replaced output keeps; what else a file holds (compression, encryption, sparseness)
// comes with its data or is not ours to set.
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The directory part of a path, with its last separator; empty for a name in the current
// directory.
std::string directory_of(const std::string& path) {
    const std::size_t end = path.find_last_of(path_separators());
    return end == std::string::npos ? std::string{} : path.substr(0, end + 1);
}

// What lies at a name: nothing (nor a folder of it) where the file is then created.
enum class AtName { nothing, regular_file, something_else };
AtName what_is_at(const std::wstring& name) {
    // No access asked: the file's information alone, whoever holds it open; directories too.
    const HANDLE handle = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return AtName::nothing;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
                         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(handle);
    return regular ? AtName::regular_file : AtName::something_else;
}

// Why the new file could not take the place of target at the end, as an error code, or 0: a
// name too long for its directory, or an existing file that the user may not write (read-only,
// or refused by its access rights) or that another program holds open without sharing it.
// Told before the images are read, not after.
DWORD refusal_of_target(const std::string& target, const std::wstring& name, bool exists) {
    const std::string own_name = target.substr(directory_of(target).size());
    if (win32::wide(own_name).size() > longest_name) return ERROR_FILENAME_EXCED_RANGE;
    if (!exists) return ERROR_SUCCESS;
    // Windows refuses everyone the writing of a read-only file; wine run as root opens it all
    // the same, so the attribute is asked first.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return ERROR_ACCESS_DENIED;
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(handle);
    return ERROR_SUCCESS;
}

// The characters in place of the X of a try's name, from the process's id, the time and the
// try's number: CREATE_NEW refuses a name that exists, and the next try takes another.
std::string unique_characters(unsigned try_number) {
    constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t seed = (std::uint64_t{GetCurrentProcessId()} << 20) ^ GetTickCount64() ^ (std::uint64_t{try_number} * 7919);
    std::string characters;
    while (characters.size() < temporary_name.size() - temporary_name.find('X')) {
        characters += alphabet[seed % alphabet.size()];
        seed /= alphabet.size();
        seed = seed * 6364136223846793005u + 1442695040888963407u;
    }
    return characters;
}

// The name as a full path: ReplaceFileW does not take a name relative to the current directory
// everywhere.
std::wstring full_name(const std::string& path) {
    const std::wstring name = win32::file_name(path);
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) return name;
    std::wstring full(size, L'\0');
    full.resize(GetFullPathNameW(name.c_str(), size, full.data(), nullptr));
    return full;
}

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

SystemFailure failed(DWORD error_code) {
    win32::note_failure(error_code);
    return win32::noted_failure();
}

// The one file that exists now, for the end of the process.
ReplacingFile* existing_replacing_file = nullptr;

}  // namespace

ReplacingFile::ReplacingFile(const std::string& replaced_path) : target_(replaced_path) {
    const std::wstring target_name = win32::file_name(target_);
    const AtName existing = what_is_at(target_name);
    if (existing == AtName::something_else) {
        replaces_no_regular_file_ = true;
        return;
    }
    creation_error_ = static_cast<int>(refusal_of_target(target_, target_name, existing == AtName::regular_file));
    if (creation_error_ != 0) return;
    const std::string directory = directory_of(target_);
    // Interrupts wait from the creation until the handler knows the file.
    const InterruptsHeld held;
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring name;
    for (unsigned try_number = 0;; ++try_number) {
        path_ = directory + std::string{temporary_name.substr(0, temporary_name.find('X'))} + unique_characters(try_number);
        name = win32::file_name(path_);
        // Shared for deletion, so that the handler can delete it while it is open.
        handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_HIDDEN, nullptr);
        const DWORD error = GetLastError();
        if (handle != INVALID_HANDLE_VALUE) break;
        if (error != ERROR_FILE_EXISTS || try_number + 1 == most_name_tries) {
            creation_error_ = static_cast<int>(error);
            path_.clear();
            return;
        }
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    if (!win32::remove_on_interrupt(name)) {
        CloseHandle(handle);
        DeleteFileW(name.c_str());
        handle_ = -1;
        creation_error_ = ERROR_TOO_MANY_OPEN_FILES;
        return;
    }
    exists_ = true;
    existing_replacing_file = this;
    static const bool removed_at_exit = std::atexit(remove_at_exit) == 0;
    static_cast<void>(removed_at_exit);
}

ReplacingFile::~ReplacingFile() { remove(); }

SystemResult<Done> ReplacingFile::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min(bytes.size(), longest_file_write));
        DWORD done = 0;
        if (!WriteFile(handle_of(handle_), bytes.data(), chunk, &done, nullptr) || done == 0) return failed(GetLastError());
        bytes = bytes.subspan(done);
    }
    return Done{};
}

SystemResult<Done> ReplacingFile::replace() {
    const std::wstring target_name = full_name(target_);
    const std::wstring name = full_name(path_);
    // The replaced file's attributes, or those the system gave ours at its creation, without the
    // hidden one that was ours alone.
    DWORD attributes = GetFileAttributesW(target_name.c_str());
    const bool replaces = attributes != INVALID_FILE_ATTRIBUTES;
    if (!replaces) {
        BY_HANDLE_FILE_INFORMATION information{};
        if (!GetFileInformationByHandle(handle_of(handle_), &information)) return failed(GetLastError());
        attributes = information.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN};
    }
    attributes &= kept_attributes;
    FILE_BASIC_INFO basic{};  // times of 0 are left as they are
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    if (!SetFileInformationByHandle(handle_of(handle_), FileBasicInfo, &basic, sizeof basic))
        return failed(GetLastError());
    const HANDLE handle = handle_of(handle_);
    handle_ = -1;
    if (!CloseHandle(handle)) return failed(GetLastError());
    const InterruptsHeld held;
    // ReplaceFileW keeps what the replaced file has beyond its bytes (its security, its
    // creation time, its short name); a file that went away meanwhile is created.
    bool renamed = replaces && ReplaceFileW(target_name.c_str(), name.c_str(), nullptr,
                                            REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                                            nullptr);
    DWORD error = renamed ? ERROR_SUCCESS : GetLastError();
    if (!renamed && (!replaces || error == ERROR_FILE_NOT_FOUND)) {
        renamed = MoveFileExW(name.c_str(), target_name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        error = renamed ? ERROR_SUCCESS : GetLastError();
    }
    if (!renamed) return failed(error);
    win32::keep_on_interrupt();
    exists_ = false;
    existing_replacing_file = nullptr;
    return Done{};
}

std::string ReplacingFile::creation_reason() const {
    win32::note_failure(static_cast<DWORD>(creation_error_));
    return win32::noted_failure().reason;
}

void ReplacingFile::remove() {
    if (handle_ != -1) CloseHandle(handle_of(handle_));
    handle_ = -1;
    if (!exists_) return;
    const InterruptsHeld held;
    DeleteFileW(win32::file_name(path_).c_str());
    win32::keep_on_interrupt();
    exists_ = false;
    existing_replacing_file = nullptr;
}

void ReplacingFile::remove_at_exit() {
    if (existing_replacing_file != nullptr) existing_replacing_file->remove();
}

}  // namespace spritegif
