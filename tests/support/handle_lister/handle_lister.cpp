// Windows only. Reads its standard input to the end, then writes one line per file handle that
// it holds: the handle's file type (1 disk, 2 character device, 3 pipe) and the file's path where
// the system knows one. Stands in for ppmtogif where a test checks what a converter inherits.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

constexpr std::uintptr_t handle_step = 4;  // handle values are multiples of four
constexpr std::uintptr_t last_handle = 1 << 16;

}  // namespace

int main() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    std::array<char, 1 << 16> buffer{};
    while (std::fread(buffer.data(), 1, buffer.size(), stdin) > 0) {
    }
    for (std::uintptr_t value = handle_step; value < last_handle; value += handle_step) {
        const auto handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags)) continue;
        const DWORD type = GetFileType(handle);
        if (type == FILE_TYPE_UNKNOWN) continue;
        std::array<wchar_t, 4096> path{};
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
        std::printf("%lu %ls\n", type, length > 0 && length < path.size() ? path.data() : L"");
    }
    return 0;
}
