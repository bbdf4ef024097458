// A stand-in converter that reads its standard input to the end, throws it away and exits 0:
// a process start and a pipe drained, the least that any converter costs.

#include <unistd.h>

#include <array>

int main() {
    std::array<char, 1 << 16> buffer;
    while (read(STDIN_FILENO, buffer.data(), buffer.size()) > 0) {
    }
    return 0;
}
