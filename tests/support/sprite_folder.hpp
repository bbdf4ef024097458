#pragma once

// The one fixture of the conversion tests: a scratch folder with a palette in which the built
// converter turns a sprite file into GIFs and a merge script, and the byte helpers around it.

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "drawn_picture.hpp"
#include "fatal/fatal.hpp"
#include "fatal/walk_or_fail.hpp"
#include "core/sprite_stream.hpp"
#include "support/run_spritegif.hpp"

namespace test_support {

// The converter's report line of one frame: "length = %d, width = %d, height = %d\n".
std::string report_line(int length, int width, int height);

// The parts one after the other.
Bytes joined(std::initializer_list<Bytes> parts);

// A cel file of one frame (no frame header) with these runs.
Bytes one_frame_file(const Bytes& runs);

// spritegif's report lines ("length = ..."), without the lines that a real converter writes on
// the same standard error.
std::string report_lines(const std::string& standard_error);

// A scratch folder holding the palette "pal", by default one that gives every index a colour
// of its own. The palette is written when the folder is made and again before every conversion,
// so a test may change it first.
class SpriteFolder {
public:
    SpriteFolder();

    // Writes the palette as it stands and the sprite file as `image`, then runs
    // `spritegif type pal image` in the folder.
    RunResult convert(const std::string& type, const std::string& image, const Bytes& sprite,
                      Converter converter = Converter::recording,
                      const std::vector<std::string>& environment = {}) const;
    // The same with a ppmtogif of the test's own (see run_spritegif_with_converter).
    RunResult convert_with_converter(const std::string& converter_script, const std::string& type,
                                     const std::string& image, const Bytes& sprite,
                                     const std::vector<std::string>& environment = {}) const;

    Bytes file(const std::string& name) const { return read_file(dir / name); }
    std::string text(const std::string& name) const { return read_text(dir / name); }
    // The P6 stream that the recording converter leaves as the picture's GIF.
    Bytes ppm(const spritegif::Picture& picture) const {
        return ppm_of(picture.width, picture.height, picture.pixels, palette);
    }

    ScratchDirectory dir;
    Bytes palette = spritegif::distinct_palette();

private:
    void write_inputs(const std::string& image, const Bytes& sprite) const;
};

// The raster that a decoder makes of the picture: its rows, bottom row first.
Bytes raster_of(const spritegif::Picture& picture);

// The bytes of a sprite file, open for reading in memory, and frame buffers to decode it into, for
// decoding in process.
class SpriteFile {
public:
    explicit SpriteFile(const Bytes& bytes)
        : bytes_(bytes), stream_(std::make_unique<spritegif::SpriteStream>(source_)) {}

    spritegif::SpriteStream& stream() const { return *stream_; }
    spritegif::FrameBuffers& buffers() const { return *buffers_; }

private:
    Bytes bytes_;
    spritegif::MemorySource source_{bytes_};
    std::unique_ptr<spritegif::SpriteStream> stream_;
    std::unique_ptr<spritegif::FrameBuffers> buffers_ = spritegif::FrameBuffers::allocate();
};

// The line of the failure that ends the call, as the programs write it, or "" when it ends
// without one.
template <typename Call>
std::string failure_line(Call&& call) {
    try {
        call();
    } catch (const spritegif::ConversionFailed& failure) {
        return failure.line;
    } catch (const spritegif::DecodeFailure& failure) {
        return spritegif::failure_line(failure);
    }
    return "";
}

}  // namespace test_support
