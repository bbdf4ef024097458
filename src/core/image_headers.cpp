// The headers of the common image formats, each checked whole: a sprite file, whose first bytes
// are a frame count and offsets (or a grouped file's header, never read), is not to be taken for
// an image because it happens to begin with a signature. Numbers are unsigned: "le" least
// significant byte first, "be" most significant first.
//
//   GIF     "GIF87a" or "GIF89a", the logical screen: width, height (le16), flags, background,
//           aspect
//   PNG     89 "PNG" 0D 0A 1A 0A, then the first chunk's length (be32, 13) and type, "IHDR"
//   netpbm  "P1" to "P6", then the width, the height and (but for PBM, P1 and P4) the maxval,
//           1 to 65535, in decimal, each behind white space and comments, then one white space
//           character; "P7" and the end of its line, then lines of a PAM keyword (WIDTH, HEIGHT,
//           DEPTH, MAXVAL, TUPLTYPE), blank or comment lines, up to the line "ENDHDR"
//   JPEG    FF D8 (start of image), then the first segment: FF, its marker (APPn, COM, DQT, DHT,
//           DRI or SOFn) and its length (be16, itself included, at least 2), behind which the
//           file goes on with FF, the next marker
//   BMP     "BM", the file's size (le32), 4 bytes reserved, the offset of the pixels (le32),
//           then the info header, which starts with its own size (le32: 12, 16, 40, 52, 56, 64,
//           108 or 124); the pixels lie behind it
//   TIFF    "II" 2A 00 (all numbers le) or "MM" 00 2A (all be), the offset of the first
//           directory (32 bits, from 8 on); the directory is its entry count (16 bits, 1 on),
//           12 bytes an entry, and the offset of the next (32 bits)
//   WebP    "RIFF", the size of what follows (le32), "WEBP", then the first chunk's type:
//           "VP8 ", "VP8L" or "VP8X"
//   ICO     0 0, the type (le16: 1 icon, 2 cursor), the image count (le16, 1 on), then 16 bytes
//           an image: width, height, colour count, 0, planes (le16, 0 or 1; a cursor's hotspot),
//           bits a pixel (le16: 0, 1, 4, 8, 16, 24 or 32; a cursor's hotspot), the image's size
//           (le32, 1 on) and its offset (le32, behind the entries)
//   PSD     "8BPS", the version (be16: 1, or 2 for PSB), 6 bytes of 0, the channels (be16, 1 to
//           56), the height and width (be32, 1 to 30000, for PSB to 300000), the depth (be16:
//           1, 8, 16 or 32) and the colour mode (be16: 0 to 4, 7 to 9)
//   QOI     "qoif", the width and height (be32, 1 on), the channels (3 or 4), the colour space
//           (0 or 1); the file ends in an 8-byte end marker

#include "core/image_headers.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace spritegif {

namespace {

using namespace std::string_view_literals;

// The bytes, and how long the file is that they begin.
struct Start {
    std::string_view text;
    std::uint64_t file_size;

    bool holds(std::size_t at, std::size_t count) const { return count <= text.size() && at <= text.size() - count; }
    std::uint32_t byte(std::size_t at) const { return static_cast<std::uint8_t>(text[at]); }
    std::uint32_t le16(std::size_t at) const { return byte(at) | byte(at + 1) << 8; }
    std::uint32_t le32(std::size_t at) const { return le16(at) | le16(at + 2) << 16; }
    std::uint32_t be16(std::size_t at) const { return byte(at) << 8 | byte(at + 1); }
    std::uint32_t be32(std::size_t at) const { return be16(at) << 16 | be16(at + 2); }
};

template <std::size_t count>
bool one_of(std::uint32_t value, const std::array<std::uint32_t, count>& values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

constexpr std::size_t gif_header_size = 13;

bool is_gif(const Start& start) {
    return (start.text.starts_with("GIF87a") || start.text.starts_with("GIF89a")) && start.holds(0, gif_header_size);
}

bool is_png(const Start& start) { return start.text.starts_with("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"sv); }

constexpr std::uint32_t past_any_maxval = netpbm_largest_maxval + 1;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The place behind the white space and comments from at.
std::size_t behind_space(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        if (text[at] == '#') {
            at = std::min(text.size(), text.find('\n', at));
        } else if (is_space(text[at])) {
            ++at;
        } else {
            break;
        }
    }
    return at;
}

bool is_classic_netpbm(const Start& start) {
    const std::string_view text = start.text;
    if (!start.holds(0, 2) || text[0] != 'P' || text[1] < '1' || text[1] > '6') return false;
    const bool bitmap = text[1] == '1' || text[1] == '4';
    std::size_t at = 2;
    for (int field = 0; field < (bitmap ? 2 : 3); ++field) {
        const std::size_t number = behind_space(text, at);
        if (number == at) return false;
        std::uint32_t value = 0;
        for (at = number; at < text.size() && is_digit(text[at]); ++at)
            value = std::min(past_any_maxval, value * 10 + static_cast<std::uint32_t>(text[at] - '0'));
        if (at == number) return false;
        if (field == 2 && (value < 1 || value > netpbm_largest_maxval)) return false;
    }
    return at < text.size() && is_space(text[at]);
}

constexpr std::array pam_keywords{"WIDTH"sv, "HEIGHT"sv, "DEPTH"sv, "MAXVAL"sv, "TUPLTYPE"sv};

bool is_pam(const Start& start) {
    std::string_view rest = start.text;
    if (!rest.starts_with("P7")) return false;
    rest.remove_prefix(2);
    for (bool magic_line = true;; magic_line = false) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) return false;
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
        if (magic_line) {
            if (!line.empty()) return false;
            continue;
        }
        if (line.empty() || line.front() == '#') continue;
        const std::string_view keyword = line.substr(0, std::min(line.size(), line.find_first_of(" \t\v\f\r")));
        if (keyword == "ENDHDR") return true;
        if (std::find(pam_keywords.begin(), pam_keywords.end(), keyword) == pam_keywords.end()) return false;
    }
}

constexpr std::uint32_t jpeg_marker_byte = 0xFF;
constexpr std::size_t jpeg_first_segment = 2;  // behind the start of image
constexpr std::uint32_t jpeg_shortest_segment = 2;

bool is_jpeg_first_marker(std::uint32_t marker) {
    constexpr std::uint32_t first_app = 0xE0, last_app = 0xEF, comment = 0xFE, quantisation = 0xDB, huffman = 0xC4,
                            restart_interval = 0xDD, first_frame = 0xC0, last_frame = 0xCF, arithmetic = 0xCC,
                            reserved = 0xC8;
    if (marker >= first_app && marker <= last_app) return true;
    if (marker == comment || marker == quantisation || marker == huffman || marker == restart_interval) return true;
    return marker >= first_frame && marker <= last_frame && marker != arithmetic && marker != reserved;
}

bool is_jpeg(const Start& start) {
    constexpr std::size_t length_at = jpeg_first_segment + 2;
    if (!start.holds(0, length_at + 2) || !start.text.starts_with("\xFF\xD8\xFF"sv) ||
        !is_jpeg_first_marker(start.byte(jpeg_first_segment + 1)))
        return false;
    const std::uint32_t length = start.be16(length_at);
    const std::uint64_t next_segment = std::uint64_t{length_at} + length;
    if (length < jpeg_shortest_segment || next_segment >= start.file_size) return false;
    return next_segment >= start.text.size() || start.byte(static_cast<std::size_t>(next_segment)) == jpeg_marker_byte;
}

constexpr std::size_t bmp_file_header_size = 14;
constexpr std::array<std::uint32_t, 8> bmp_info_header_sizes{12, 16, 40, 52, 56, 64, 108, 124};

bool is_bmp(const Start& start) {
    constexpr std::size_t size_at = 2, pixels_at = 10;
    if (!start.holds(0, bmp_file_header_size + 4) || !start.text.starts_with("BM")) return false;
    const std::uint32_t info_size = start.le32(bmp_file_header_size);
    const std::uint32_t pixels = start.le32(pixels_at);
    return start.le32(size_at) == start.file_size && one_of(info_size, bmp_info_header_sizes) &&
           pixels >= bmp_file_header_size + info_size && pixels <= start.file_size;
}

bool is_tiff(const Start& start) {
    constexpr std::size_t header_size = 8, directory_at = 4, count_size = 2, entry_size = 12, next_size = 4;
    const bool little = start.text.starts_with("II\x2A\0"sv);
    if (!start.holds(0, header_size) || (!little && !start.text.starts_with("MM\0\x2A"sv))) return false;
    const std::uint64_t directory = little ? start.le32(directory_at) : start.be32(directory_at);
    if (directory < header_size || directory + count_size > start.file_size) return false;
    // A directory behind the bytes looked at is taken as it is.
    if (!start.holds(static_cast<std::size_t>(directory), count_size)) return true;
    const auto at = static_cast<std::size_t>(directory);
    const std::uint32_t entries = little ? start.le16(at) : start.be16(at);
    return entries >= 1 && directory + count_size + std::uint64_t{entry_size} * entries + next_size <= start.file_size;
}

bool is_webp(const Start& start) {
    constexpr std::size_t size_at = 4, form_at = 8, chunk_at = 12, riff_header_size = 8, fourcc_size = 4;
    if (!start.holds(0, chunk_at + fourcc_size) || !start.text.starts_with("RIFF") ||
        start.text.substr(form_at, fourcc_size) != "WEBP")
        return false;
    const std::string_view chunk = start.text.substr(chunk_at, fourcc_size);
    return std::uint64_t{start.le32(size_at)} + riff_header_size == start.file_size &&
           (chunk == "VP8 " || chunk == "VP8L" || chunk == "VP8X");
}

bool is_ico(const Start& start) {
    constexpr std::size_t header_size = 6, entry_size = 16, type_at = 2, count_at = 4;
    constexpr std::size_t reserved_at = 3, planes_at = 4, bits_at = 6, size_at = 8, offset_at = 12;
    constexpr std::uint32_t icon = 1, cursor = 2;
    constexpr std::array<std::uint32_t, 7> pixel_bits{0, 1, 4, 8, 16, 24, 32};
    if (!start.holds(0, header_size) || start.le16(0) != 0) return false;
    const std::uint32_t type = start.le16(type_at);
    const std::uint32_t count = start.le16(count_at);
    const std::uint64_t entries_end = header_size + std::uint64_t{entry_size} * count;
    if ((type != icon && type != cursor) || count == 0 || entries_end > start.file_size) return false;
    // Entries behind the bytes looked at are taken as they are.
    for (std::size_t at = header_size; at < entries_end && start.holds(at, entry_size); at += entry_size) {
        const std::uint64_t size = start.le32(at + size_at);
        const std::uint64_t offset = start.le32(at + offset_at);
        if (start.byte(at + reserved_at) != 0 || size == 0 || offset < entries_end || offset + size > start.file_size)
            return false;
        if (type == icon && (start.le16(at + planes_at) > 1 || !one_of(start.le16(at + bits_at), pixel_bits))) return false;
    }
    return true;
}

bool is_psd(const Start& start) {
    constexpr std::size_t header_size = 26, version_at = 4, reserved_at = 6, reserved_size = 6, channels_at = 12,
                          height_at = 14, width_at = 18, depth_at = 22, mode_at = 24;
    constexpr std::uint32_t psd = 1, psb = 2, most_channels = 56, psd_largest_side = 30000, psb_largest_side = 300000;
    constexpr std::array<std::uint32_t, 4> depths{1, 8, 16, 32};
    constexpr std::array<std::uint32_t, 8> colour_modes{0, 1, 2, 3, 4, 7, 8, 9};
    if (!start.holds(0, header_size) || !start.text.starts_with("8BPS")) return false;
    const std::uint32_t version = start.be16(version_at);
    const std::uint32_t largest_side = version == psd ? psd_largest_side : psb_largest_side;
    const std::uint32_t channels = start.be16(channels_at);
    const std::uint32_t height = start.be32(height_at);
    const std::uint32_t width = start.be32(width_at);
    return (version == psd || version == psb) && start.text.substr(reserved_at, reserved_size) == "\0\0\0\0\0\0"sv &&
           channels >= 1 && channels <= most_channels && height >= 1 && height <= largest_side && width >= 1 &&
           width <= largest_side && one_of(start.be16(depth_at), depths) && one_of(start.be16(mode_at), colour_modes);
}

bool is_qoi(const Start& start) {
    constexpr std::size_t header_size = 14, width_at = 4, height_at = 8, channels_at = 12, colour_space_at = 13,
                          end_marker_size = 8;
    if (!start.holds(0, header_size) || !start.text.starts_with("qoif")) return false;
    const std::uint32_t channels = start.byte(channels_at);
    return start.be32(width_at) >= 1 && start.be32(height_at) >= 1 && (channels == 3 || channels == 4) &&
           start.byte(colour_space_at) <= 1 && start.file_size >= header_size + end_marker_size;
}

}  // namespace

std::optional<std::string_view> image_format_of(std::span<const std::uint8_t> first_bytes, std::uint64_t file_size) {
    const Start start{{reinterpret_cast<const char*>(first_bytes.data()), first_bytes.size()}, file_size};
    if (is_gif(start)) return "GIF";
    if (is_png(start)) return "PNG";
    if (is_classic_netpbm(start)) {
        // P1 and P4 are bitmaps, P2 and P5 grey maps, P3 and P6 pixel maps.
        constexpr std::array<std::string_view, 3> netpbm_kinds{"PBM", "PGM", "PPM"};
        return netpbm_kinds[static_cast<std::size_t>(start.text[1] - '1') % netpbm_kinds.size()];
    }
    if (is_pam(start)) return "PAM";
    if (is_jpeg(start)) return "JPEG";
    if (is_bmp(start)) return "BMP";
    if (is_tiff(start)) return "TIFF";
    if (is_webp(start)) return "WebP";
    if (is_ico(start)) return "ICO";
    if (is_psd(start)) return "PSD";
    if (is_qoi(start)) return "QOI";
    return std::nullopt;
}

bool has_image_header(std::span<const std::uint8_t> first_bytes, std::uint64_t file_size) {
    return image_format_of(first_bytes, file_size).has_value();
}

}  // namespace spritegif
