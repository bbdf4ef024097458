#pragma once

// Whether a file is an image of a common format, known by its whole header: the check that keeps
// a forgotten output name from replacing the first image, and an image given in a sprite file's
// place from being read as one. Bytes alone; nothing is opened here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace spritegif {

// The largest sample value a netpbm header may give.
inline constexpr std::uint32_t netpbm_largest_maxval = 65535;

// The most bytes at the start of a file that has_image_header looks at: as many as a netpbm
// header may take.
inline constexpr std::size_t image_header_size = std::size_t{1} << 16;

// Whether first_bytes, the start of a file of file_size bytes (up to image_header_size of them),
// hold the whole header of a GIF, PNG, netpbm image (P1 to P7), JPEG, BMP, TIFF, WebP, ICO or
// cursor, PSD or QOI, with every size and offset in it within the file.
bool has_image_header(std::span<const std::uint8_t> first_bytes, std::uint64_t file_size);

// The name of the format whose whole header first_bytes hold, as has_image_header finds it
// ("GIF", "PNG", "PBM", "PGM", "PPM", "PAM", "JPEG", "BMP", "TIFF", "WebP", "ICO", "PSD",
// "QOI"), or nothing.
std::optional<std::string_view> image_format_of(std::span<const std::uint8_t> first_bytes, std::uint64_t file_size);

}  // namespace spritegif
