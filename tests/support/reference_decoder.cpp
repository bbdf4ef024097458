/*
 * Decodes a frame's runs into a raster and a list of segments, as the yardstick for other
 * decoders. Three small lambdas share the position and the frame: one fetches a byte, the others
 * record a drawn or a skipped run. The second function expands a compactly stored segment list so
 * that the two lists can be compared.
 */
#include "support/reference_decoder.hpp"

namespace test_support {

ReferenceFrame reference_decode(std::string_view encoding, std::span<const std::uint8_t> file,
                                std::uint32_t start_offset, std::uint32_t end_offset) {
    ReferenceFrame frame;
    std::uint64_t position = start_offset;
    const auto next = [&] {
        const std::uint8_t byte = position < file.size() ? file[position] : spritegif::past_end_byte;
        ++position;
        return byte;
    };
    const auto drawn = [&](int length) {
        frame.segments.emplace_back(length, 'D');
        for (int k = 0; k < length; ++k) frame.raster.push_back(next());
    };
    const auto skipped = [&](int length) {
        frame.segments.emplace_back(length, 'S');
        frame.raster.insert(frame.raster.end(), static_cast<std::size_t>(length), 0);
    };
    // The end is checked between runs only, so a run begun before it is decoded whole.
    while (position < end_offset) {
        const int control = next();
        if (encoding == "cel") {
            // For example, 0x03 draws 3 bytes and 0xFE skips 2.
            if (control < 0x80) drawn(control);
            else skipped(256 - control);
        } else if (control <= 0x7F) {
            skipped(control);
        } else if (control < 0xBF) {
            const std::uint8_t index = next();
            // One index is repeated: 0xBE gives 1 pixel and 0x80 gives 63.
            frame.segments.emplace_back(0xBF - control, 'D');
            frame.raster.insert(frame.raster.end(), static_cast<std::size_t>(0xBF - control), index);
        } else {
            // 0xFF draws 1 byte and 0xBF draws 65.
            drawn(0x100 - control);
        }
    }
    return frame;
}

Segments listed_segments(std::span<const spritegif::RunSegment> stored, std::int32_t last_segment_repeats) {
    Segments segments;
    for (const spritegif::RunSegment& segment : stored) segments.emplace_back(segment.length, static_cast<char>(segment.kind));
    // back() needs an entry.
    if (segments.empty()) return segments;
    const auto last = segments.back();
    segments.insert(segments.end(), static_cast<std::size_t>(last_segment_repeats), last);
    return segments;
}

}  // namespace test_support
