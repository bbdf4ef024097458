// Stand-in converter for the tests, built as ppmtogif. It appends its arguments to the file named
// by RECORDING_LOG and copies its standard input, the PPM stream, to its standard output, the GIF
// file, so that a test reads the exact stream back from the file. RECORDING_EXIT sets its exit
// status, RECORDING_SIGNAL (a signal name such as TERM, where there are signals) makes it kill
// itself, RECORDING_READ_BYTES makes it stop reading after that many bytes, RECORDING_WAIT_FOR
// makes it wait, before it reads anything, until the file of that name exists (a minute at most),
// so that a test can interrupt a conversion in the middle of a frame.

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

const char* setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

void log_arguments(const char* log_path, int argc, char** argv) {
    std::string line;
    for (int k = 1; k < argc; ++k) {
        if (k > 1) line += ' ';
        line += argv[k];
    }
    line += '\n';
    std::FILE* log = std::fopen(log_path, "ab");
    if (log == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), log);
    std::fclose(log);
}

// Copies standard input to standard output, at most limit bytes.
void copy_input(unsigned long long limit) {
    std::array<char, 1 << 16> buffer{};
    while (limit > 0) {
        const std::size_t wanted = limit < buffer.size() ? static_cast<std::size_t>(limit) : buffer.size();
        const std::size_t got = std::fread(buffer.data(), 1, wanted, stdin);
        if (got == 0) break;
        std::fwrite(buffer.data(), 1, got, stdout);
        limit -= got;
    }
    std::fflush(stdout);
}

void wait_for(const char* path) {
    constexpr auto poll_interval = std::chrono::milliseconds(10);
    constexpr int polls = 6000;
    for (int poll = 0; poll < polls && !std::filesystem::exists(path); ++poll) std::this_thread::sleep_for(poll_interval);
}

#ifndef _WIN32
int signal_number(std::string_view name) {
    struct Signal {
        std::string_view name;
        int number;
    };
    constexpr Signal signals[] = {{"TERM", SIGTERM}, {"PIPE", SIGPIPE}, {"KILL", SIGKILL},
                                  {"INT", SIGINT},   {"HUP", SIGHUP},   {"SEGV", SIGSEGV}, {"XFSZ", SIGXFSZ}};
    for (const Signal& s : signals)
        if (s.name == name) return s.number;
    return SIGTERM;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (const char* log_path = setting("RECORDING_LOG")) log_arguments(log_path, argc, argv);
    if (const char* path = setting("RECORDING_WAIT_FOR")) wait_for(path);
    const char* read_bytes = setting("RECORDING_READ_BYTES");
    copy_input(read_bytes != nullptr ? std::strtoull(read_bytes, nullptr, 10) : ~0ULL);
#ifndef _WIN32
    if (const char* name = setting("RECORDING_SIGNAL")) {
        // Not reset to its default first: a signal that we were started with ignored stays so.
        std::raise(signal_number(name));
    }
#endif
    const char* exit_status = setting("RECORDING_EXIT");
    return exit_status != nullptr ? std::atoi(exit_status) : 0;
}
