// Child processes, files that we write ourselves, and interrupts: an interrupt has to end the
// child that is converting and remove the file that it or we write, so all of them live here.

#include "platform/platform.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/win32_files.hpp"
#include "platform/thread_slots.hpp"

namespace spritegif {

namespace {

constexpr DWORD pipe_buffer_size = 1 << 16;  // a frame row or more per write of ours
constexpr std::size_t longest_file_write = 1 << 30;  // WriteFile counts in 32 bits
constexpr std::wstring_view program_extension = L".exe";
// How a console's Ctrl+C ends a program that does not handle it.
constexpr UINT interrupted_exit_code = 0xC000013A;

// What an interrupt has to undo: for each thread that converts, the child that is running and
// the file that it or we write. A thread takes a slot at its first use (one of
// start_thread_without_interrupts gives it back when its body ends) and changes only its own
// slot, holding the lock shared; the console's handler runs on a thread of its own and takes the
// lock for itself alone, after every hold has ended.
struct InterruptSlot {
    std::atomic<bool> taken{false};
    HANDLE child = nullptr;
    std::wstring output_in_progress;
};
SRWLOCK interrupt_lock = SRWLOCK_INIT;
std::array<InterruptSlot, most_output_threads> interrupt_slots;

thread_local InterruptSlot* claimed_slot = nullptr;

InterruptSlot* own_slot() { return claim_slot(interrupt_slots, claimed_slot); }
void give_back_slot() { release_slot(claimed_slot); }

// The program's file in the directories of PATH, in their order. Only PATH is searched: the
// current directory takes part only when PATH names it, and an empty entry names nothing.
std::wstring find_on_path(const std::wstring& file_name) {
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) return {};
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    std::size_t entry_start = 0;
    while (entry_start <= path.size()) {
        std::size_t entry_end = path.find(L';', entry_start);
        if (entry_end == std::wstring::npos) entry_end = path.size();
        std::wstring directory = path.substr(entry_start, entry_end - entry_start);
        entry_start = entry_end + 1;
        // The interpreter accepts entries in double quotes, as for directories with blanks.
        if (directory.size() >= 2 && directory.front() == L'"' && directory.back() == L'"')
            directory = directory.substr(1, directory.size() - 2);
        if (directory.empty()) continue;
        if (directory.back() != L'\\' && directory.back() != L'/') directory += L'\\';
        const std::wstring candidate = directory + file_name;
        const DWORD attributes = GetFileAttributesW(candidate.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return candidate;
    }
    return {};
}

// Appends one argument so that the child's C runtime splits it out again unchanged: blanks and
// tabs separate arguments outside double quotes; 2n backslashes and a quote are n backslashes
// and a quote that is syntax, 2n + 1 backslashes and a quote are n backslashes and a literal quote;
// backslashes before anything else are literal.
void append_argument(std::wstring& command_line, std::wstring_view argument) {
    if (!command_line.empty()) command_line += L' ';
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        command_line += argument;
        return;
    }
    command_line += L'"';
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
    command_line.append(2 * backslashes, L'\\');  // they stand before the closing quote
    command_line += L'"';
}

struct AttributeListDeleter {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
        DeleteProcThreadAttributeList(list);
        HeapFree(GetProcessHeap(), 0, list);
    }
};
using AttributeList = std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, AttributeListDeleter>;

// An attribute list that lets the child inherit exactly these handles, all of them inheritable.
AttributeList inherit_only(std::span<HANDLE> handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    auto* list = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
    if (list == nullptr) return nullptr;
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
        HeapFree(GetProcessHeap(), 0, list);
        return nullptr;
    }
    AttributeList owned{list};
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size_bytes(), nullptr, nullptr))
        return nullptr;
    return owned;
}

// Starts the program with the given standard input and output and our standard error; the
// returned process handle is null when it could not be started.
HANDLE start_process(std::span<const char* const> arguments, HANDLE input, HANDLE output) {
    const std::wstring program = find_on_path(win32::wide(arguments[0]) + std::wstring{program_extension});
    if (program.empty()) {
        win32::note_failure("not found on PATH");
        return nullptr;
    }
    std::wstring command_line;
    for (const char* argument : arguments) append_argument(command_line, win32::wide(argument));

    // Our standard error goes to the child through an inheritable copy of its handle; without
    // one the child has none.
    HANDLE error_copy = nullptr;
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE)
        DuplicateHandle(GetCurrentProcess(), error, GetCurrentProcess(), &error_copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS);
    HANDLE inherited[] = {input, output, error_copy};
    const AttributeList attributes = inherit_only(std::span{inherited, error_copy == nullptr ? 2u : 3u});

    HANDLE process = nullptr;
    if (attributes) {
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = input;
        startup.StartupInfo.hStdOutput = output;
        startup.StartupInfo.hStdError = error_copy;
        startup.lpAttributeList = attributes.get();
        // A console child shares our console. Without one of ours it would get a console window
        // of its own: it gets no console at all, which it does not miss, as all three of its
        // standard handles are given. (A hidden console, CREATE_NO_WINDOW, comes with a console
        // host process that may hold the GIF open after the child has ended.)
        const DWORD flags = EXTENDED_STARTUPINFO_PRESENT | (GetConsoleWindow() == nullptr ? DETACHED_PROCESS : 0);
        PROCESS_INFORMATION started{};
        if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                           nullptr, &startup.StartupInfo, &started)) {
            CloseHandle(started.hThread);
            process = started.hProcess;
        } else {
            win32::note_failure(GetLastError());
        }
    } else {
        win32::note_failure(GetLastError());
    }
    if (error_copy != nullptr) CloseHandle(error_copy);
    return process;
}

// Ends the conversion on a console's Ctrl+C, Ctrl+Break or close, and at logoff or shutdown.
// The lock is taken and never given back: every other thread stops at its next hold.
BOOL WINAPI end_interrupted_conversion(DWORD) {
    AcquireSRWLockExclusive(&interrupt_lock);
    for (const InterruptSlot& slot : interrupt_slots)
        if (slot.child != nullptr) TerminateProcess(slot.child, interrupted_exit_code);
    for (const InterruptSlot& slot : interrupt_slots)
        if (slot.child != nullptr) WaitForSingleObject(slot.child, INFINITE);
    for (const InterruptSlot& slot : interrupt_slots)
        if (!slot.output_in_progress.empty()) DeleteFileW(slot.output_in_progress.c_str());
    ExitProcess(interrupted_exit_code);
}

}  // namespace

bool win32::remove_on_interrupt(const std::wstring& name) {
    InterruptSlot* const slot = own_slot();
    if (slot == nullptr) return false;
    slot->output_in_progress = name;
    return true;
}

void win32::keep_on_interrupt() {
    if (claimed_slot != nullptr) claimed_slot->output_in_progress.clear();
}

void install_interrupt_handlers() {
    // A process started with Ctrl+C ignored is not called for it; Ctrl+Break always is.
    SetConsoleCtrlHandler(end_interrupted_conversion, TRUE);
}

InterruptsHeld::InterruptsHeld() { AcquireSRWLockShared(&interrupt_lock); }

InterruptsHeld::~InterruptsHeld() { ReleaseSRWLockShared(&interrupt_lock); }

// The handler never runs on a thread of ours, so nothing that this thread holds stands in its way.
InterruptsOnlyWhileWaiting::InterruptsOnlyWhileWaiting() = default;
InterruptsOnlyWhileWaiting::~InterruptsOnlyWhileWaiting() = default;
void InterruptsOnlyWhileWaiting::allow() {}
void InterruptsOnlyWhileWaiting::hold() {}

bool program_on_path(const char* name) {
    return !find_on_path(win32::wide(name) + std::wstring{program_extension}).empty();
}

std::optional<PipedChild> start_piped_child(std::span<const char* const> arguments, const std::string& output_path,
                                            ChildFailure* failure) {
    InterruptSlot* const slot = own_slot();
    if (slot == nullptr) {
        win32::note_failure("too many threads at once");
        if (failure != nullptr) *failure = ChildFailure{ChildFailure::Kind::start, 0, win32::noted_failure().reason};
        return std::nullopt;
    }
    // Held from the creation of the file until the child is known, so that an interrupt always
    // finds both or neither.
    const InterruptsHeld held;
    const std::wstring output_name = win32::file_name(output_path);
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE output = CreateFileW(output_name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        win32::note_failure(GetLastError());
        if (failure != nullptr) *failure = ChildFailure{ChildFailure::Kind::output_file, 0, win32::noted_failure().reason};
        return std::nullopt;
    }
    slot->output_in_progress = output_name;

    std::optional<PipedChild> child;
    HANDLE pipe_read = nullptr;
    HANDLE pipe_write = nullptr;
    if (CreatePipe(&pipe_read, &pipe_write, &inheritable, pipe_buffer_size)) {
        SetHandleInformation(pipe_write, HANDLE_FLAG_INHERIT, 0);
        std::FILE* input = win32::stream_of(pipe_write, true);
        if (input != nullptr) {
            const HANDLE process = start_process(arguments, pipe_read, output);
            if (process != nullptr) {
                child = PipedChild{reinterpret_cast<std::uintptr_t>(process), input};
                slot->child = process;
            } else {
                std::fclose(input);
            }
        }
        CloseHandle(pipe_read);
    } else {
        win32::note_failure(GetLastError());
    }
    CloseHandle(output);
    if (!child) {
        if (failure != nullptr) *failure = ChildFailure{ChildFailure::Kind::start, 0, win32::noted_failure().reason};
        DeleteFileW(output_name.c_str());
        slot->output_in_progress.clear();
    }
    return child;
}

namespace {

// CREATE_ALWAYS empties a file as it opens it, so the file that the name reaches is shown to the
// refusal before.
void refuse_existing(const std::string& path, const FileRefusal& refuse) {
    if (!refuse) return;
    if (const std::optional<FileIdentity> identity = identity_of_path(path)) refuse(*identity);
}

}  // namespace

SystemResult<Done> write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes, const FileRefusal& refuse) {
    InterruptSlot* const slot = own_slot();
    if (slot == nullptr) return SystemFailure{"too many threads at once"};
    refuse_existing(path, refuse);
    const std::wstring name = win32::file_name(path);
    HANDLE file = INVALID_HANDLE_VALUE;
    {
        // Held from the creation of the file until its name is known to the handler, which can
        // delete it while it is open: it is shared for deletion.
        const InterruptsHeld held;
        file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            win32::note_failure(GetLastError());
            return win32::noted_failure();
        }
        slot->output_in_progress = name;
    }
    bool written = true;
    while (written && !bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min(bytes.size(), longest_file_write));
        DWORD done = 0;
        written = WriteFile(file, bytes.data(), chunk, &done, nullptr) && done > 0;
        if (!written) win32::note_failure(GetLastError());
        bytes = bytes.subspan(done);
    }
    const bool closed = CloseHandle(file) != 0;
    if (written && !closed) win32::note_failure(GetLastError());
    const InterruptsHeld held;
    if (!written || !closed) DeleteFileW(name.c_str());
    slot->output_in_progress.clear();
    if (!written || !closed) return win32::noted_failure();
    return Done{};
}

namespace {

// Writes the bytes at the offset, through short writes. Every write of a FileInProgress gives
// its offset, so that none depends on where an earlier one left the file's pointer.
bool write_at(HANDLE file, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min(bytes.size(), longest_file_write));
        OVERLAPPED place{};
        place.Offset = static_cast<DWORD>(offset);
        place.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD done = 0;
        if (!WriteFile(file, bytes.data(), chunk, &done, &place) || done == 0) {
            win32::note_failure(GetLastError());
            return false;
        }
        bytes = bytes.subspan(done);
        offset += done;
    }
    return true;
}

}  // namespace

SystemResult<std::unique_ptr<FileInProgress>> FileInProgress::create(const std::string& path, const FileRefusal& refuse) {
    InterruptSlot* const slot = own_slot();
    if (slot == nullptr) return SystemFailure{"too many threads at once"};
    refuse_existing(path, refuse);
    const std::wstring name = win32::file_name(path);
    // Held from the creation of the file until its name is known to the handler, which can
    // delete it while it is open: it is shared for deletion.
    const InterruptsHeld held;
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        win32::note_failure(GetLastError());
        return win32::noted_failure();
    }
    slot->output_in_progress = name;
    return std::unique_ptr<FileInProgress>{new FileInProgress{path, reinterpret_cast<std::intptr_t>(file)}};
}

FileInProgress::~FileInProgress() { remove(); }

SystemResult<Done> FileInProgress::write_pending() {
    if (failure_.empty() && !write_at(reinterpret_cast<HANDLE>(handle_), written_, pending_))
        failure_ = win32::noted_failure().reason;
    if (!failure_.empty()) return SystemFailure{failure_};
    written_ += pending_.size();
    pending_.clear();
    return Done{};
}

SystemResult<Done> FileInProgress::overwrite(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    const SystemResult<Done> flushed = write_pending();
    if (!flushed) return flushed;
    if (!write_at(reinterpret_cast<HANDLE>(handle_), offset, bytes)) {
        failure_ = win32::noted_failure().reason;
        return SystemFailure{failure_};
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
    const bool closed = CloseHandle(reinterpret_cast<HANDLE>(handle_)) != 0;
    if (!closed) win32::note_failure(GetLastError());
    if (!closed) DeleteFileW(win32::file_name(path_).c_str());
    claimed_slot->output_in_progress.clear();
    if (!closed) return win32::noted_failure();
    return Done{};
}

void FileInProgress::remove() {
    if (!open_) return;
    const InterruptsHeld held;
    open_ = false;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    DeleteFileW(win32::file_name(path_).c_str());
    claimed_slot->output_in_progress.clear();
}

std::thread start_thread_without_interrupts(std::function<void()> body) {
    // The console's handler runs on a thread of its own, whatever the others do.
    return std::thread([body = std::move(body)] {
        body();
        give_back_slot();
    });
}

bool finish_piped_child(PipedChild child, ChildFailure* failure) {
    // fclose writes what is still buffered; a pipe without a reader fails that write or an
    // earlier one.
    const bool written = !std::ferror(child.input);
    const bool closed = std::fclose(child.input) == 0;
    const auto process = reinterpret_cast<HANDLE>(child.process);
    const bool ended = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0;
    // Forgotten with interrupts held, so that the handler never uses a closed handle.
    const InterruptsHeld held;
    DWORD exit_code = 1;
    const bool exited = ended && GetExitCodeProcess(process, &exit_code);
    if (!exited) win32::note_failure(GetLastError());
    CloseHandle(process);
    InterruptSlot& slot = *claimed_slot;
    slot.child = nullptr;
    ChildFailure found;
    if (!exited)
        found = {ChildFailure::Kind::lost, 0, win32::noted_failure().reason};
    else if (exit_code != 0)
        found = {ChildFailure::Kind::exit_status, exit_code, {}};
    else if (!written || !closed)
        found = {ChildFailure::Kind::stopped_reading, 0, {}};
    const bool converted = found.kind == ChildFailure::Kind::none;
    if (!converted) DeleteFileW(slot.output_in_progress.c_str());
    slot.output_in_progress.clear();
    if (failure != nullptr) *failure = std::move(found);
    return converted;
}

void abandon_piped_child(PipedChild child) {
    const InterruptsHeld held;
    const auto process = reinterpret_cast<HANDLE>(child.process);
    TerminateProcess(process, interrupted_exit_code);
    std::fclose(child.input);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
    InterruptSlot& slot = *claimed_slot;
    slot.child = nullptr;
    DeleteFileW(slot.output_in_progress.c_str());
    slot.output_in_progress.clear();
}

}  // namespace spritegif
