#include "platform/platform.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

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
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, writing ? "wb" : "rb");
    if (stream == nullptr) _close(descriptor);
    return stream;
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

// A handle made without security attributes is never inherited. A directory does not open
// without FILE_FLAG_BACKUP_SEMANTICS.
std::FILE* open_file_for_reading(const std::string& path) {
    const HANDLE handle = CreateFileW(win32::file_name(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return win32::stream_of(handle, false);
}

std::FILE* open_regular_file_for_reading(const std::string& path) {
    // Opening a named pipe never waits: without a free instance it fails at once.
    const HANDLE handle = CreateFileW(win32::file_name(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
                         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (!regular) {
        CloseHandle(handle);
        return nullptr;
    }
    return win32::stream_of(handle, false);
}

std::FILE* create_file_for_writing(const std::string& path) {
    const HANDLE handle = CreateFileW(win32::file_name(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return win32::stream_of(handle, true);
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

std::string_view path_separators() { return "/\\:"; }

CommandInterpreter command_interpreter() { return CommandInterpreter::windows_batch; }

}  // namespace spritegif
