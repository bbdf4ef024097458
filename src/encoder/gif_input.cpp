// GIFs through the core's record-by-record reader: a frame is composed onto the logical screen as
// its rows are decoded, and handed over as soon as the record after it shows whether the GIF has
// more than one image. One screen is kept, and of a frame whose disposal restores what lay
// before it, the part of the screen that it covers; a frame's declared size is judged before any
// of its data is decoded.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "encoder/image_reading.hpp"
#include "fatal/fatal.hpp"
#include "core/sprite_stream.hpp"
#include "formats/gif_reader.hpp"

namespace spritegif::image_reading {

namespace {

// The stream as the core reads it.
std::string reason_of(const GifReadFailure& failure, std::FILE* stream) {
    switch (failure.error) {
    case GifReadError::not_a_gif: return "not a GIF";
    case GifReadError::cut_short: return std::ferror(stream) != 0 ? "can't read it" : "a GIF that ends before its trailer";
    case GifReadError::unknown_record: {
        std::array<char, 8> hex{};
        std::snprintf(hex.data(), hex.size(), "0x%02X", failure.byte);
        return std::string{"a block of unknown type "} + hex.data();
    }
    case GifReadError::code_size_too_big:
        return "an LZW code size of " + std::to_string(failure.byte) + ", over " + std::to_string(gif_largest_code_size);
    case GifReadError::data_cut_short: return "a frame whose data end before its last pixel";
    case GifReadError::damaged_data: return "a frame of damaged LZW data";
    }
    return "a damaged GIF";
}

// The part of a frame that lies on the screen.
struct Area {
    int left = 0, top = 0, right = 0, bottom = 0;
    std::size_t width() const { return static_cast<std::size_t>(right - left); }
};

// Each place of the screen: red, green, blue and a PixelState, and the index that drew it (0
// where nothing opaque did).
struct Screen {
    int width;
    int height;
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> indices;

    std::size_t place(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
};

// What an area of the screen held, in both planes or in the one a frame is handed over in.
struct SavedArea {
    Area area;
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> indices;
};

enum class Planes { both, rgba, indices };

SavedArea save_area(const Screen& screen, const Area& area, Planes planes = Planes::both) {
    SavedArea saved{area, {}, {}};
    for (int y = area.top; y < area.bottom; ++y) {
        const std::size_t start = screen.place(area.left, y);
        if (planes != Planes::indices)
            saved.rgba.insert(saved.rgba.end(), screen.rgba.begin() + static_cast<std::ptrdiff_t>(start * rgba_size),
                              screen.rgba.begin() + static_cast<std::ptrdiff_t>((start + area.width()) * rgba_size));
        if (planes != Planes::rgba)
            saved.indices.insert(saved.indices.end(), screen.indices.begin() + static_cast<std::ptrdiff_t>(start),
                                 screen.indices.begin() + static_cast<std::ptrdiff_t>(start + area.width()));
    }
    return saved;
}

void restore_area(Screen& screen, const SavedArea& saved) {
    const Area& area = saved.area;
    for (int y = area.top; y < area.bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y - area.top) * area.width();
        const std::size_t start = screen.place(area.left, y);
        std::copy_n(saved.rgba.begin() + static_cast<std::ptrdiff_t>(row * rgba_size), area.width() * rgba_size,
                    screen.rgba.begin() + static_cast<std::ptrdiff_t>(start * rgba_size));
        std::copy_n(saved.indices.begin() + static_cast<std::ptrdiff_t>(row), area.width(),
                    screen.indices.begin() + static_cast<std::ptrdiff_t>(start));
    }
}

void clear_area(Screen& screen, const Area& area) {
    for (int y = area.top; y < area.bottom; ++y) {
        const std::size_t start = screen.place(area.left, y);
        std::fill_n(screen.rgba.begin() + static_cast<std::ptrdiff_t>(start * rgba_size), area.width() * rgba_size, 0);
        std::fill_n(screen.indices.begin() + static_cast<std::ptrdiff_t>(start), area.width(), 0);
    }
}

// A frame of an animation disposed to the background, kept until the end shows whether every
// frame is: it is then handed over at a size of its own. Below it lay nothing but background,
// so its area is all that the screen showed.
struct KeptFrame {
    std::size_t number;
    SavedArea drawn;
    bool by_index;
    std::optional<Rgb> hole_colour;
};

// A frame drawn onto the screen and not yet handed over.
struct DrawnFrame {
    GifControl control;
    Area area;
    bool by_index;
    std::optional<SavedArea> before;  // for a frame whose disposal restores what lay below it
    std::optional<Rgb> hole_colour;   // see InputImage
};

class GifInput {
public:
    GifInput(const ImageSource& source, GifReader& gif) : source_(source), gif_(gif) {}

    void read() {
        // A screen too big for a frame is refused before any frame is read.
        check_size(source_.name, gif_.screen().width, gif_.screen().height);
        screen_ = Screen{gif_.screen().width, gif_.screen().height, {}, {}};
        screen_.rgba.assign(screen_.place(0, screen_.height) * rgba_size, 0);
        screen_.indices.assign(screen_.place(0, screen_.height), 0);

        while (gif_.next_image()) {
            hand_over(true);
            read_frame();
        }
        if (frames_ == 0) refuse(source_, "no frame in it");
        hand_over(false);
        hand_over_kept(true);
    }

private:
    void read_frame() {
        const GifImage& place = gif_.read_image();
        const GifControl& control = place.control;
        const std::size_t number = frames_++;
        // The frame's own size counts, whatever of it the screen shows: its rows are decoded all
        // the same.
        const auto declared = static_cast<std::int64_t>(place.width) * place.height;
        if (declared > static_cast<std::int64_t>(raster_size))
            fail("%s image %lld: %d x %d is too big for a sprite frame\n", source_.name.c_str(), static_cast<long long>(number),
                 int{place.width}, int{place.height});
        const GifColourTable& map = place.colour_table.count != 0 ? place.colour_table : gif_.screen().colour_table;
        if (map.count == 0) refuse(source_, "a frame without a colour map");
        // Read by index while every colour table so far is the palette: the screen's indices are
        // then all palette indices.
        maps_are_palette_ = maps_are_palette_ && is_palette(source_.palette, map.colours.data(), map.count, 3);

        Area area{place.left, place.top, std::min(place.left + place.width, screen_.width),
                  std::min(place.top + place.height, screen_.height)};
        area.right = std::max(area.right, area.left);
        area.bottom = std::max(area.bottom, area.top);
        DrawnFrame drawn{control, area, maps_are_palette_, std::nullopt, std::nullopt};
        if (control.disposal == gif_dispose_to_previous) drawn.before = save_area(screen_, area);

        // A frame of no pixels has no rows to decode; the reader passes its data over.
        holes_drawn_ = false;
        if (declared != 0) {
            row_.resize(place.width);
            for (int rows = 0; rows < place.height; ++rows) {
                const int row = gif_.read_row(row_);
                draw_row(place.top + row, place.left, map, control, number == 0, area);
            }
        }
        // A pixel of the index passed the colour map's bounds, so the index lies within them.
        if (holes_drawn_) {
            const std::uint8_t* colour = &map.colours[std::size_t{*control.transparent} * 3];
            drawn.hole_colour = Rgb{colour[0], colour[1], colour[2]};
        }
        pending_ = std::move(drawn);
    }

    // A frame's pixels of its transparent index leave what lies below them. Below the first
    // frame lies nothing, and if the GIF has this frame alone they keep their colour for the
    // palette to judge (see PixelState); whether it has is known once the frame is handed over.
    void draw_row(int y, int left, const GifColourTable& map, const GifControl& control, bool first, const Area& area) {
        if (y < area.top || y >= area.bottom) return;
        for (int x = area.left; x < area.right; ++x) {
            const std::uint8_t index = row_[static_cast<std::size_t>(x - left)];
            if (index >= map.count) refuse(source_, "a colour index beyond its colour map");
            const bool see_through = index == control.transparent;
            holes_drawn_ = holes_drawn_ || see_through;
            if (see_through && !first) continue;
            const std::size_t at = screen_.place(x, y);
            std::uint8_t* pixel = &screen_.rgba[at * rgba_size];
            std::copy_n(&map.colours[std::size_t{index} * 3], 3, pixel);
            pixel[3] = see_through ? colour_of_transparent_index : opaque_pixel;
            // Read by index, the transparent index is transparent wherever it is.
            screen_.indices[at] = see_through ? std::uint8_t{0} : index;
        }
    }

    // Hands the frame drawn last over, if there is one, and applies its disposal.
    void hand_over(bool another_follows) {
        if (!pending_) return;
        const std::size_t number = frames_ - 1;
        const bool several = number > 0 || another_follows;
        if (several && number == 0)
            for (std::size_t at = 0; at < screen_.indices.size(); ++at)
                if (screen_.rgba[at * rgba_size + 3] == colour_of_transparent_index) screen_.rgba[at * rgba_size + 3] = transparent_pixel;
        if (several && pending_->control.disposal == gif_dispose_to_background && all_disposed_to_background_) {
            // Only the plane it is handed over in: an animation of many large frames is kept whole.
            const Planes plane = pending_->by_index ? Planes::indices : Planes::rgba;
            kept_.push_back({number, save_area(screen_, pending_->area, plane), pending_->by_index, pending_->hole_colour});
            clear_area(screen_, pending_->area);
            pending_.reset();
            return;
        }
        all_disposed_to_background_ = false;
        hand_over_kept(false);
        InputImage image{image_label(source_, number, several), screen_.width, screen_.height, pending_->by_index, {}, std::nullopt};
        image.pixels = pending_->by_index ? std::span<const std::uint8_t>{screen_.indices} : std::span<const std::uint8_t>{screen_.rgba};
        // A GIF of one image keeps its transparent colour where it is a palette colour (see
        // PixelState); in an animation it cannot.
        if (several) image.hole_colour = pending_->hole_colour;
        source_.take(image);

        if (pending_->control.disposal == gif_dispose_to_previous) {
            restore_area(screen_, *pending_->before);
        } else if (pending_->control.disposal == gif_dispose_to_background) {
            clear_area(screen_, pending_->area);
        }
        pending_.reset();
    }

    // The box that every kept frame is handed over in, from the screen's left edge: down to the
    // screen's bottom where every frame reaches it (frames that stand on a baseline), from the
    // top where every frame starts there; otherwise the whole screen.
    Area box_of(const Area& area, bool own_size) const {
        const Area screen{0, 0, screen_.width, screen_.height};
        if (!own_size) return screen;
        const auto all = [&](auto holds) { return std::all_of(kept_.begin(), kept_.end(), [&](const KeptFrame& kept) { return holds(kept.drawn.area); }); };
        const auto has_pixels = [](const Area& drawn) { return drawn.right > 0 && drawn.bottom > drawn.top; };
        if (!all(has_pixels)) return screen;
        if (all([&](const Area& drawn) { return drawn.bottom == screen_.height; })) return {0, area.top, area.right, screen_.height};
        if (all([](const Area& drawn) { return drawn.top == 0; })) return {0, 0, area.right, area.bottom};
        return screen;
    }

    // Hands the kept frames over, each in its box, or each on the whole screen.
    void hand_over_kept(bool own_size) {
        for (const KeptFrame& kept : kept_) {
            const Area& area = kept.drawn.area;
            const Area box = box_of(area, own_size);
            const std::size_t size = kept.by_index ? 1 : rgba_size;
            std::vector<std::uint8_t> pixels(box.width() * static_cast<std::size_t>(box.bottom - box.top) * size, 0);
            const std::vector<std::uint8_t>& drawn = kept.by_index ? kept.drawn.indices : kept.drawn.rgba;
            for (int y = area.top; y < area.bottom; ++y)
                std::copy_n(drawn.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y - area.top) * area.width() * size),
                            area.width() * size,
                            pixels.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y - box.top) * box.width() +
                                                                          static_cast<std::size_t>(area.left - box.left)) * size));
            InputImage image{image_label(source_, kept.number, true), static_cast<std::int32_t>(box.width()),
                             box.bottom - box.top, kept.by_index, pixels, kept.hole_colour};
            source_.take(image);
        }
        kept_.clear();
    }

    const ImageSource& source_;
    GifReader& gif_;
    Screen screen_{};
    std::size_t frames_ = 0;
    bool maps_are_palette_ = true;
    bool holes_drawn_ = false;  // whether the frame being read has a pixel of its transparent index on the screen
    std::optional<DrawnFrame> pending_;
    bool all_disposed_to_background_ = true;
    std::vector<KeptFrame> kept_;
    std::vector<std::uint8_t> row_;
};

}  // namespace

void read_gif(const ImageSource& source) {
    FileStream stream{source.stream};
    try {
        GifReader gif{stream};
        GifInput(source, gif).read();
    } catch (const GifReadFailure& failure) {
        refuse(source, reason_of(failure, source.stream).c_str());
    }
}

}  // namespace spritegif::image_reading
