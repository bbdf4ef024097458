// Writes its arguments, one a line, on its standard output, byte for byte. Stands in for programs
// whose exact argument list a test checks: gifmerge in the merge script, ppmtogif as started by
// the converter.

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    for (int k = 1; k < argc; ++k) std::printf("%s\n", argv[k]);
    return 0;
}
