#include "platform/platform.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/win32_files.hpp"

namespace spritegif {

namespace {

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, converted.data(), length, nullptr, nullptr);
    return converted;
}

// The reason of the last failure on this thread: a text of ours, or else the error code's.
thread_local const char* failure_text = nullptr;
thread_local DWORD failure_code = ERROR_SUCCESS;

FileIdentity identity_from(HANDLE handle, bool& known) {
    BY_HANDLE_FILE_INFORMATION information{};
    known = GetFileInformationByHandle(handle, &information) != 0;
    return FileIdentity{information.dwVolumeSerialNumber,
                        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

}  // namespace

std::wstring win32::wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, converted.data(), length);
    return converted;
}

std::wstring win32::file_name(const std::string& path) {
    const std::wstring name = wide(path);
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size < MAX_PATH) return name;
    std::wstring full(size, L'\0');
    full.resize(GetFullPathNameW(name.c_str(), size, full.data(), nullptr));
    constexpr std::wstring_view long_prefix = L"\\\\?\\";
    constexpr std::wstring_view unc_prefix = L"\\\\";
    if (full.starts_with(long_prefix)) return full;
    if (full.starts_with(unc_prefix)) return std::wstring{long_prefix} + L"UNC\\" + full.substr(unc_prefix.size());
    return std::wstring{long_prefix} + full;
}

std::FILE* win32::stream_of(HANDLE handle, bool writing) {
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle),
                                           (writing ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
    if (descriptor < 0) {
        note_failure("Too many open files");
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, writing ? "wb" : "rb");
    if (stream == nullptr) {
        note_failure("Too many open files");
        _close(descriptor);
    }
    return stream;
}

void win32::note_failure(DWORD error_code) {
    failure_text = nullptr;
    failure_code = error_code;
}

void win32::note_failure(const char* reason) { failure_text = reason; }

SystemFailure win32::noted_failure() {
    if (failure_text != nullptr) return {failure_text};
    LPWSTR buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, failure_code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string reason = length == 0 ? "error " + std::to_string(failure_code) : utf8({buffer, length});
    LocalFree(buffer);
    // The system's texts end in a line break, which our line brings itself.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
    return {reason};
}

bool reopen_closed_standard_descriptors() {
    // The C runtime keeps descriptors 0 to 2 for the standard streams even where it was started
    // without their handles, so a file of ours never becomes one of them.
    return true;
}

void prepare_process() {
    // There is no SIGPIPE here: a write into a pipe that nobody reads just fails. Our lines end in
    // a bare line feed, as on every platform, on standard output as well as on standard error.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// The C runtime's _isatty holds the null device for a terminal too; a console has a mode.
bool standard_error_is_terminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::size_t standard_error_columns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) == 0) return 0;
    return static_cast<std::size_t>(std::max(info.srWindow.Right - info.srWindow.Left + 1, 0));
}

std::string program_name_of(const std::string& called) {
    const std::size_t separator = called.find_last_of(path_separators());
    std::string name = separator == std::string::npos ? called : called.substr(separator + 1);
    constexpr std::string_view program_extension = ".exe";
    if (name.size() > program_extension.size() &&
        file_name_key(std::string_view{name}.substr(name.size() - program_extension.size())) == ".EXE")
        name.resize(name.size() - program_extension.size());
    return name;
}

bool is_folder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(win32::file_name(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

SystemResult<std::vector<FolderEntry>> list_folder(const std::string& path) {
    std::string pattern = path;
    if (!pattern.empty() && path_separators().find(pattern.back()) == std::string_view::npos) pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(win32::file_name(pattern).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_DIRECTORY) {
            win32::note_failure(error);
            return win32::noted_failure();
        }
        return SystemFailure{"not a folder"};
    }
    std::vector<FolderEntry> entries;
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        FolderEntry::Kind kind = FolderEntry::Kind::file;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            kind = FolderEntry::Kind::link;
        else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            kind = FolderEntry::Kind::folder;
        else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0)
            kind = FolderEntry::Kind::other;
        entries.push_back({utf8(name), kind});
    } while (FindNextFileW(search, &found) != 0);
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        win32::note_failure(error);
        return win32::noted_failure();
    }
    return entries;
}

SystemResult<Done> make_folders(const std::string& path) {
    if (is_folder(path)) return Done{};
    if (CreateDirectoryW(win32::file_name(path).c_str(), nullptr) != 0) return Done{};
    const DWORD error = GetLastError();
    if (is_folder(path)) return Done{};
    if (error == ERROR_ALREADY_EXISTS) return SystemFailure{"not a folder"};
    const auto fail_with = [](DWORD code) {
        win32::note_failure(code);
        return SystemResult<Done>{win32::noted_failure()};
    };
    if (error != ERROR_PATH_NOT_FOUND) return fail_with(error);
    // A folder above is missing: the part before the last name, separators after it left out.
    const std::size_t end = path.find_last_not_of("/\\");
    const std::size_t cut = end == std::string::npos ? std::string::npos : path.find_last_of(path_separators(), end);
    if (cut == std::string::npos) return fail_with(error);
    const std::size_t parent_end = path[cut] == ':' ? cut : path.find_last_not_of("/\\", cut);
    if (parent_end == std::string::npos) return fail_with(error);
    const SystemResult<Done> parent = make_folders(path.substr(0, parent_end + 1));
    if (!parent) return parent;
    if (CreateDirectoryW(win32::file_name(path).c_str(), nullptr) != 0) return Done{};
    const DWORD again = GetLastError();
    // Another process may make it meanwhile, which is as good.
    if (is_folder(path)) return Done{};
    return fail_with(again);
}

std::vector<std::string> program_arguments(int, char**) {
    // The C runtime's argv is in the ANSI code page; the system keeps the command line in UTF-16.
    int count = 0;
    LPWSTR* wide_arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide_arguments == nullptr) return arguments;
    for (int k = 0; k < count; ++k) arguments.push_back(utf8(wide_arguments[k]));
    LocalFree(wide_arguments);
    return arguments;
}

namespace {

// A handle made without security attributes is never inherited. A directory does not open
// without FILE_FLAG_BACKUP_SEMANTICS, and a named pipe never waits: without a free instance it
// fails at once. INVALID_HANDLE_VALUE, its reason noted, when the file does not open.
HANDLE open_handle_for_reading(const std::string& path) {
    const HANDLE handle = CreateFileW(win32::file_name(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A folder is refused as access denied; say what it is instead.
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && is_folder(path))
            win32::note_failure("is a folder");
        else
            win32::note_failure(error);
    }
    return handle;
}

}  // namespace

namespace {

// The stream, or the failure noted where it is null.
SystemResult<std::FILE*> stream_result(std::FILE* stream) {
    if (stream == nullptr) return win32::noted_failure();
    return stream;
}

}  // namespace

SystemResult<std::FILE*> open_file_for_reading(const std::string& path) {
    const HANDLE handle = open_handle_for_reading(path);
    return stream_result(handle == INVALID_HANDLE_VALUE ? nullptr : win32::stream_of(handle, false));
}

namespace {

// A handle of a regular file alone, or the reason why there is none.
SystemResult<HANDLE> open_regular_handle(const std::string& path) {
    const HANDLE handle = open_handle_for_reading(path);
    if (handle == INVALID_HANDLE_VALUE) return win32::noted_failure();
    BY_HANDLE_FILE_INFORMATION information{};
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
                         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (regular) return handle;
    CloseHandle(handle);
    return SystemFailure{"not a regular file"};
}

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

SystemResult<std::FILE*> open_regular_file_for_reading(const std::string& path) {
    const SystemResult<HANDLE> opened = open_regular_handle(path);
    if (!opened) return SystemFailure{opened.reason()};
    return stream_result(win32::stream_of(*opened, false));
}

SystemResult<std::unique_ptr<FileSource>> FileSource::open_regular(const std::string& path) {
    const SystemResult<HANDLE> opened = open_regular_handle(path);
    if (!opened) return SystemFailure{opened.reason()};
    return std::unique_ptr<FileSource>{new FileSource{reinterpret_cast<std::intptr_t>(*opened)}};
}

FileSource::~FileSource() { CloseHandle(handle_of(handle_)); }

std::size_t FileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> into) {
    // One ReadFile takes at most a DWORD's worth; at or past the end of the file it fails
    // (ERROR_HANDLE_EOF) or reads nothing.
    constexpr std::size_t most_per_read = std::size_t{1} << 30;
    std::size_t delivered = 0;
    while (delivered < into.size()) {
        const std::uint64_t at = offset + delivered;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        const std::size_t left = into.size() - delivered;
        const auto wanted = static_cast<DWORD>(left < most_per_read ? left : most_per_read);
        if (!ReadFile(handle_of(handle_), into.data() + delivered, wanted, &got, &position) || got == 0) break;
        delivered += got;
    }
    return delivered;
}

std::uint64_t FileSource::size() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(handle_), &size) || size.QuadPart < 0) return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<FileIdentity> FileSource::identity() const {
    bool known = false;
    const FileIdentity identity = identity_from(handle_of(handle_), known);
    if (!known) return std::nullopt;
    return identity;
}

SystemResult<std::FILE*> create_file_for_writing(const std::string& path) {
    const HANDLE handle = CreateFileW(win32::file_name(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        win32::note_failure(GetLastError());
        return win32::noted_failure();
    }
    return stream_result(win32::stream_of(handle, true));
}

// A directory does not open here, and a named pipe does not wait for its writer.
SystemResult<std::FILE*> open_image_for_reading(const std::string& path) { return open_file_for_reading(path); }

std::FILE* binary_standard_input() {
    _setmode(_fileno(stdin), _O_BINARY);
    return stdin;
}

std::optional<FileIdentity> identity_of(std::FILE* stream) {
    bool known = false;
    const FileIdentity identity = identity_from(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), known);
    if (!known) return std::nullopt;
    return identity;
}

std::optional<FileIdentity> identity_of_path(const std::string& path) {
    // No access asked: the file's information alone, whoever holds it open; directories too.
    const HANDLE handle = CreateFileW(win32::file_name(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    bool known = false;
    const FileIdentity identity = identity_from(handle, known);
    CloseHandle(handle);
    if (!known) return std::nullopt;
    return identity;
}

std::string file_name_key(std::string_view name) {
    std::wstring key = win32::wide(name);
    CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    return utf8(key);
}

std::string_view path_separators() { return "/\\:"; }

CommandInterpreter command_interpreter() { return CommandInterpreter::windows_batch; }

}  // namespace spritegif
