/*
 * Runs programs with CreateProcessW and waits for their end. run_process widens the UTF-8
 * arguments, joins them into one quoted command line, merges the entries into our environment, and
 * gives the child three files as its standard handles. Standard error is read back from its file
 * after the process has ended. The rest makes scratch directories, words system errors and sets
 * variables.
 */
#include "support/process.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <random>
#include <stdexcept>

namespace test_support {

namespace fs = std::filesystem;

namespace {

// Converts from UTF-8 in two calls: the first, without a buffer, only measures. Empty text returns
// early because the system call rejects a length of 0.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, converted.data(), length);
    return converted;
}

// Quoted so that the C runtime's split gives the argument back; see the program's own rules.
void append_argument(std::wstring& command_line, const std::wstring& argument) {
    if (!command_line.empty()) command_line += L' ';
    // An empty argument must be quoted, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        command_line += argument;
        return;
    }
    command_line += L'"';
    // Backslashes are held back until the next character shows what they mean: before a quote they
    // are doubled and one more escapes the quote, elsewhere they stand as they are. So x\"y, with
    // one backslash held, gets 2 * 1 + 1 = 3 of them before its quote.
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        command_line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        command_line += c;
        backslashes = 0;
    }
    command_line.append(2 * backslashes, L'\\');
    command_line += L'"';
}

// Names compare without regard to case on Windows, so Path=x gives PATH. The search starts at 1
// because the system keeps entries such as =C:=C:\dir, whose name begins with the equals sign.
std::wstring upper_name(const std::wstring& entry) {
    std::wstring name = entry.substr(0, entry.find(L'=', 1));
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    return name;
}

// Our environment with the entries replacing those of the same names, a later entry an earlier
// one, as a sorted block.
std::wstring environment_block(const std::vector<std::string>& entries) {
    std::vector<std::wstring> block;
    std::vector<std::wstring> replaced;
    // From the back, so that the last entry of a name is met first: of PATH=a and Path=b, the
    // second is kept.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        const std::wstring converted = wide(*entry);
        if (std::find(replaced.begin(), replaced.end(), upper_name(converted)) != replaced.end()) continue;
        block.push_back(converted);
        replaced.push_back(upper_name(converted));
    }
    // One run of strings, each ended by a null; an empty string ends the whole.
    const LPWCH own = GetEnvironmentStringsW();
    for (const wchar_t* entry = own; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        if (std::find(replaced.begin(), replaced.end(), upper_name(entry)) == replaced.end()) block.emplace_back(entry);
    }
    FreeEnvironmentStringsW(own);
    // The system expects the block sorted by name without regard to case.
    std::sort(block.begin(), block.end(),
              [](const std::wstring& a, const std::wstring& b) { return upper_name(a) < upper_name(b); });
    std::wstring joined;
    for (const std::wstring& entry : block) {
        joined += entry;
        joined += L'\0';
    }
    // The null that ends the block, after the last entry's own: A=1 and B=2 give A=1\0B=2\0\0.
    joined += L'\0';
    return joined;
}

// The TRUE lets a child inherit the handle. Writing creates or empties the file, reading needs it
// to exist. The caller closes the handle.
HANDLE inheritable_file(const fs::path& path, bool writing) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE handle = CreateFileW(path.c_str(), writing ? GENERIC_WRITE : GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                                      writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
    return handle;
}

}  // namespace

RunResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      const fs::path& working_directory, const fs::path& stdout_path, const fs::path& stdin_path) {
    const ScratchDirectory capture;
    const fs::path stderr_path = capture / "stderr";
    // Not const, as CreateProcessW may write into the command line it is given.
    std::wstring command_line;
    for (const std::string& argument : argv) append_argument(command_line, wide(argument));
    std::wstring block = environment_block(environment);

    const HANDLE input = inheritable_file(stdin_path, false);
    const HANDLE output = inheritable_file(stdout_path, true);
    const HANDLE error = inheritable_file(stderr_path, true);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION started{};
    // The program is named apart from the command line, so the system does not have to find it
    // there. TRUE passes on the inheritable handles, and the flag says that the block is wide
    // text.
    const BOOL ok = CreateProcessW(wide(argv[0]).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT, block.data(), working_directory.c_str(), &startup,
                                   &started);
    // The child has its own copies by now. Ours are closed before the check, so that a failed
    // start leaks none.
    CloseHandle(input);
    CloseHandle(output);
    CloseHandle(error);
    if (!ok) throw std::runtime_error("cannot start " + argv[0]);
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD exit_code = 0;
    GetExitCodeProcess(started.hProcess, &exit_code);
    CloseHandle(started.hProcess);

    RunResult result;
    // Codes above 0x7FFFFFFF come out negative: 0xFFFFFFFF gives -1.
    result.exit_status = static_cast<int>(exit_code);
    result.standard_error = read_text(stderr_path);
    return result;
}

fs::path make_unique_directory() {
    std::random_device seed;
    // The process id is mixed in so that two processes differ even where the random device gives
    // both the same numbers.
    std::mt19937_64 random{(std::uint64_t{seed()} << 32) ^ seed() ^ GetCurrentProcessId()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("spritegif-test-" + std::to_string(random() % 1000000000));
        // False means that the name is taken, and the next attempt draws another; other failures
        // throw.
        if (fs::create_directory(candidate)) return candidate;
    }
    throw std::runtime_error("cannot make a scratch directory");
}

namespace {

std::string system_text(DWORD code) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system makes the buffer and stores its address in text, hence the
    // cast, and LocalFree must release it. IGNORE_INSERTS leaves placeholders such as %1 alone, as
    // there are no values for them. The text ends in a line break, trimmed below.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason{text, length};
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
    return reason;
}

}  // namespace

std::string missing_file_reason() { return system_text(ERROR_FILE_NOT_FOUND); }

// Windows reports opening a folder as a file as a plain denial of access.
std::string folder_in_the_way_reason() { return system_text(ERROR_ACCESS_DENIED); }

// The system finds no path there, and the file in the way is named for what it is.
std::string not_a_folder_reason() { return "not a folder"; }

// Set in both places that are read: environment_block asks the system, std::getenv the C runtime's
// own copy.
void set_environment(const std::string& name, const std::string& value) {
    SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
    _putenv_s(name.c_str(), value.c_str());
}

}  // namespace test_support
