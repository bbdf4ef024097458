#pragma once

// Whether a file is an image of a common format, known by its whole header: the check that keeps
// a forgotten output name from replacing the first image. Bytes alone; nothing is opened here.

#include <cstddef>
#include <cstdint>
#include <span>

namespace spritegif {

// The most bytes at the start of a file that has_image_header looks at: as many as a netpbm
// header may take.
inline constexpr std::size_t image_header_size = std::size_t{1} << 16;

// Whether first_bytes, the start of a file of file_size bytes (up to image_header_size of them),
// hold the whole header of a GIF, PNG, netpbm image (P1 to P7), JPEG, BMP, TIFF, WebP, ICO or
// cursor, PSD or QOI, with every size and offset in it within the file.
bool has_image_header(std::span<const std::uint8_t> first_bytes, std::uint64_t file_size);

}  // namespace spritegif
