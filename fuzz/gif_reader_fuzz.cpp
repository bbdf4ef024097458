// libFuzzer target for the core's GIF reader, held against giflib's DGifSlurp on each input:
// both must refuse it or read the same screen and frames (see gif_reader_difference). A
// difference aborts with what differs. Build and run: see CMakeLists.txt beside this file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/gif_comparison.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string difference = test_support::gif_reader_difference({data, size});
    if (difference.empty()) return 0;
    std::fprintf(stderr, "gif_reader_fuzz: %s\n", difference.c_str());
    std::abort();
}
