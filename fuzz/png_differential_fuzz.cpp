// libFuzzer target that holds spritegif-encode's PNG reader against libspng: every input (a mode
// byte, then a PNG whose CRCs the mode may have made right first: png_of_fuzz_input) is read as
// a PNG by both, through the encoder's input as it is and as it was over libspng
// (tests/support/png_differential.hpp), and the target aborts unless both refuse it or both give
// the same image: the same size, the same choice of indices or colours, the same pixel bytes
// (but for the differences the own reader makes on purpose, listed there).
// Build and run: see CMakeLists.txt beside this file.
//
// The palette is the one the image target's seeds are made of, so that PNGs read by index are
// reached as well as those that go by colour.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "encoder/image_reading.hpp"
#include "support/corpus_palette.hpp"
#include "support/png_differential.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const spritegif::Palette colours = test_support::corpus_palette();
    const std::vector<std::uint8_t> png = test_support::png_of_fuzz_input({data, size});
    const test_support::PngOutcome own = test_support::png_outcome(spritegif::image_reading::read_png, png, colours);
    const test_support::PngOutcome reference = test_support::png_outcome(test_support::read_png_with_spng, png, colours);
    const std::string difference = test_support::disagreement(own, reference, png);
    if (!difference.empty()) {
        std::fprintf(stderr, "png_differential_fuzz: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
