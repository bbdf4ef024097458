#include "encoder/image_input.hpp"

#include <gif_lib.h>
#include <netpbm/pam.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fatal/fatal.hpp"
#include "sprite/sprite_stream.hpp"

namespace spritegif {

namespace {

constexpr std::size_t read_block = 1 << 16;
constexpr std::string_view gif_signature = "GIF8";
constexpr char netpbm_magic = 'P';
constexpr char first_netpbm_format = '1';  // P1, a PBM in text, to P7, a PAM
constexpr char last_netpbm_format = '7';
constexpr std::array<std::uint8_t, image_signature_size> png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int full_sample = 255;
constexpr unsigned int rgb_planes = 3;

// The file being read, for the messages of the libraries' error paths.
std::string reading_path;

[[noreturn]] void refuse(const char* reason) { fail("can't read image %s: %s\n", reading_path.c_str(), reason); }

// libnetpbm reports a bad image through this and would then end the process on its own. A
// failure must not unwind through libnetpbm's frames: the process ends here, with the one line
// of ours. Images are read before the output is created, so nothing is left behind.
void netpbm_error(const char* message) {
    std::string reason = message;
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    try {
        refuse(reason.c_str());
    } catch (const ConversionFailed& failure) {
        std::exit(report_failure(failure));
    }
}

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct CloseGif {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

std::vector<std::uint8_t> read_whole(const std::string& path) {
    std::FILE* file = path == standard_input_path ? stdin : std::fopen(path.c_str(), "rbe");
    if (file == nullptr) refuse("can't open it");
    std::vector<std::uint8_t> bytes;
    std::size_t got = 0;
    do {
        bytes.resize(bytes.size() + read_block);
        got = std::fread(bytes.data() + bytes.size() - read_block, 1, read_block, file);
        bytes.resize(bytes.size() - read_block + got);
    } while (got == read_block);
    const bool failed = std::ferror(file) != 0;
    if (file != stdin) std::fclose(file);
    if (failed) refuse("can't read it");
    return bytes;
}

void check_size(const std::string& label, std::int64_t width, std::int64_t height) {
    if (width < 1 || height < 1)
        fail("%s: %lld x %lld is empty\n", label.c_str(), static_cast<long long>(width), static_cast<long long>(height));
    if (width * height > static_cast<std::int64_t>(raster_size))
        fail("%s: %lld x %lld is too big for a sprite frame\n", label.c_str(), static_cast<long long>(width),
              static_cast<long long>(height));
}

std::uint8_t scaled(sample value, sample maxval) {
    return static_cast<std::uint8_t>((value * full_sample + maxval / 2) / maxval);
}

// Images one after another until the end of the file, each in any of the netpbm formats. Opacity
// comes from an alpha plane where there is one: below half its range a pixel is transparent.
void read_netpbm(std::vector<std::uint8_t>& bytes, const std::string& path, std::vector<RgbaImage>& images) {
    const std::unique_ptr<std::FILE, CloseFile> opened{fmemopen(bytes.data(), bytes.size(), "rb")};
    if (!opened) refuse("out of memory");
    std::FILE* const file = opened.get();
    int at_end = 0;
    while (at_end == 0) {
        struct pam header{};
        pnm_readpaminit(file, &header, PAM_STRUCT_SIZE(opacity_plane));
        RgbaImage image;
        image.label = path;
        check_size(path, header.width, header.height);
        image.width = header.width;
        image.height = header.height;
        image.pixels.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * rgba_size);
        // libnetpbm describes the planes only for the tuple types it knows (visual ones); any
        // other image is read as grey, or as red, green, blue when it has three planes or more.
        const bool visual = header.visual != 0;
        const bool colour = (visual ? header.color_depth : header.depth) >= rgb_planes;
        const bool has_opacity = visual && header.have_opacity != 0 && header.opacity_plane < header.depth;
        tuple* row = pnm_allocpamrow(&header);
        for (int y = 0; y < header.height; ++y) {
            pnm_readpamrow(&header, row);
            for (int x = 0; x < header.width; ++x) {
                const tuple pixel = row[x];
                image.pixels.push_back(scaled(pixel[0], header.maxval));
                image.pixels.push_back(scaled(pixel[colour ? 1 : 0], header.maxval));
                image.pixels.push_back(scaled(pixel[colour ? 2 : 0], header.maxval));
                const bool opaque = !has_opacity || pixel[header.opacity_plane] * 2 >= header.maxval;
                image.pixels.push_back(opaque ? opaque_pixel : transparent_pixel);
            }
        }
        pnm_freepamrow(row);
        images.push_back(std::move(image));
        pnm_nextimage(file, &at_end);
    }
}

// giflib fails some frames (one of no pixels, or of more than an int counts) without a reason.
const char* reason_of(int error) {
    const char* reason = GifErrorString(error);
    return reason != nullptr ? reason : "a damaged GIF";
}

struct MemoryReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position;
};

int read_from_memory(GifFileType* gif, GifByteType* into, int wanted) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t left = reader->bytes->size() - reader->position;
    const std::size_t count = std::min(left, static_cast<std::size_t>(std::max(wanted, 0)));
    std::memcpy(into, reader->bytes->data() + reader->position, count);
    reader->position += count;
    return static_cast<int>(count);
}

// Each frame is drawn onto the logical screen over what the frames before it left there, as a
// viewer shows the animation, and the whole screen becomes one image. Places that no frame has
// drawn, or that a disposal has cleared, are transparent, and so are a frame's pixels of its
// transparent index where nothing lies below them; in a GIF of one image, such as ppmtogif
// writes, they keep the colour of that index for the palette to judge.
void read_gif(const std::vector<std::uint8_t>& bytes, const std::string& path, std::vector<RgbaImage>& images) {
    MemoryReader reader{&bytes, 0};
    int error = 0;
    const std::unique_ptr<GifFileType, CloseGif> opened{DGifOpen(&reader, read_from_memory, &error)};
    if (!opened) refuse(reason_of(error));
    GifFileType* const gif = opened.get();
    // The logical screen is known once the file is open; a screen too big for a frame is refused
    // before any frame is read.
    const std::int32_t width = gif->SWidth;
    const std::int32_t height = gif->SHeight;
    check_size(path, width, height);
    if (DGifSlurp(gif) != GIF_OK) refuse(reason_of(gif->Error));
    if (gif->ImageCount < 1) refuse("no frame in it");
    std::vector<std::uint8_t> screen(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * rgba_size, 0);
    for (int frame = 0; frame < gif->ImageCount; ++frame) {
        const SavedImage& image = gif->SavedImages[frame];
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(gif, frame, &control);
        const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        if (map == nullptr) refuse("a frame without a colour map");
        const std::vector<std::uint8_t> before = screen;
        const GifImageDesc& place = image.ImageDesc;
        const int left = std::max(place.Left, 0), top = std::max(place.Top, 0);
        const int right = std::min(place.Left + place.Width, width), bottom = std::min(place.Top + place.Height, height);
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const int index = image.RasterBits[(y - place.Top) * place.Width + (x - place.Left)];
                if (index >= map->ColorCount) refuse("a colour index beyond its colour map");
                std::uint8_t* pixel = &screen[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                               static_cast<std::size_t>(x)) * rgba_size];
                const bool see_through = index == control.TransparentColor;
                if (see_through && (pixel[3] == opaque_pixel || gif->ImageCount > 1)) continue;
                pixel[0] = map->Colors[index].Red;
                pixel[1] = map->Colors[index].Green;
                pixel[2] = map->Colors[index].Blue;
                pixel[3] = see_through ? colour_of_transparent_index : opaque_pixel;
            }
        images.push_back(RgbaImage{path, width, height, screen});
        if (control.DisposalMode == DISPOSE_PREVIOUS) {
            screen = before;
        } else if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = top; y < bottom; ++y)
                std::fill_n(screen.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                                          static_cast<std::size_t>(left)) * rgba_size),
                            static_cast<std::size_t>(right - left) * rgba_size, 0);
        }
    }
}

}  // namespace

bool starts_like_an_image(std::span<const std::uint8_t> bytes) {
    const auto starts_with = [bytes](const auto& signature) {
        return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
    };
    const bool netpbm = bytes.size() >= 2 && bytes[0] == netpbm_magic && bytes[1] >= first_netpbm_format &&
                        bytes[1] <= last_netpbm_format;
    return starts_with(gif_signature) || starts_with(png_signature) || netpbm;
}

std::vector<RgbaImage> read_images(const std::string& path) {
    reading_path = path == standard_input_path ? "(standard input)" : path;
    std::vector<std::uint8_t> bytes = read_whole(path);
    std::vector<RgbaImage> images;
    if (bytes.size() >= gif_signature.size() && std::equal(gif_signature.begin(), gif_signature.end(), bytes.begin())) {
        read_gif(bytes, reading_path, images);
    } else if (bytes.size() >= 2 && bytes[0] == netpbm_magic) {
        static bool netpbm_ready = false;
        if (!netpbm_ready) {
            pm_init("spritegif-encode", 0);
            pm_setusererrormsgfn(netpbm_error);
            netpbm_ready = true;
        }
        read_netpbm(bytes, reading_path, images);
    } else {
        refuse("neither a netpbm image nor a GIF");
    }
    if (images.size() > 1)
        for (std::size_t k = 0; k < images.size(); ++k) images[k].label += " image " + std::to_string(k);
    return images;
}

}  // namespace spritegif
