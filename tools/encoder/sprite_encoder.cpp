/*
 * Encodes pictures of palette indices into run-length frame data and lays the frames out as cel,
 * cow or cl2 files. Both encoders walk the rows from the bottom up and never let a run cross a row
 * end, so a reader can track rows by counting pixels. The file builders first encode the frames,
 * then use the sizes of the runs to fill little-endian offset tables. In cel and cow output a
 * directory is followed directly by its own frames, while cl2 output gathers all directories ahead
 * of the data.
 */
#include "encoder/sprite_encoder.hpp"

#include <algorithm>
#include <stdexcept>

namespace sprite_encoder {

namespace {

// A cel control byte of 1 to 127 counts literal pixels that follow it, and 128 to 255 means a skip
// of 256 minus the byte, which is why a skip can be one longer.
constexpr int cel_longest_literal = 127;
constexpr int cel_longest_skip = 128;
// The three cl2 limits keep the control bytes apart: skips use 0x01 to 0x7F, fills 0x80 (63
// pixels) to 0xBC (3 pixels), literals 0xBF (65 pixels) to 0xFF (1 pixel). Raising a limit would
// make one kind of run read as another.
constexpr int cl2_longest_skip = 127;
constexpr int cl2_longest_fill = 63;
constexpr int cl2_longest_literal = 65;
constexpr int cl2_shortest_fill = 3;  // shorter repeats are cheaper as literals

// Length of the run of pixels of one kind (transparent or not) starting at x in a row.
int same_kind_run(const Picture& picture, int x, int y) {
    const bool transparent = picture.at(x, y) == 0;
    int end = x;
    while (end < picture.width && (picture.at(end, y) == 0) == transparent) ++end;
    return end - x;
}

// Counts pixels equal to the one at x, stopping before limit. The limit must not exceed the
// picture's width, or the scan would go on into the next stored row.
int repeat_run(const Picture& picture, int x, int y, int limit) {
    int end = x;
    while (end < limit && picture.at(end, y) == picture.at(x, y)) ++end;
    return end - x;
}

}  // namespace

std::uint8_t Picture::at(int x, int y_from_top) const {
    // The check in at() covers the whole pixel vector, not the row, so callers must keep x below
    // width themselves.
    return pixels.at(static_cast<std::size_t>(y_from_top) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
}

Picture draw(const std::vector<std::string_view>& rows, std::string_view legend) {
    Picture picture;
    picture.height = static_cast<int>(rows.size());
    picture.width = rows.empty() ? 0 : static_cast<int>(rows.front().size());
    for (const std::string_view row : rows) {
        if (static_cast<int>(row.size()) != picture.width) throw std::invalid_argument("ragged picture");
        for (const char c : row) {
            const auto found = legend.find(c);
            // The legend position is raised by one because 0 is reserved for transparent pixels; a
            // character missing from the legend keeps its own code.
            picture.pixels.push_back(c == '.' ? 0 : static_cast<std::uint8_t>(found == std::string_view::npos ? static_cast<unsigned char>(c) : found + 1));
        }
    }
    return picture;
}

Bytes encode_cel_runs(const Picture& picture) {
    Bytes runs;
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width;) {
            const bool transparent = picture.at(x, y) == 0;
            // A run longer than the limit is split by the next pass of the loop: 200 transparent
            // pixels become a skip of 128 and one of 72, written as bytes 128 and 184.
            const int length = std::min(same_kind_run(picture, x, y), transparent ? cel_longest_skip : cel_longest_literal);
            if (transparent) {
                runs.push_back(static_cast<std::uint8_t>(256 - length));
            } else {
                runs.push_back(static_cast<std::uint8_t>(length));
                for (int k = 0; k < length; ++k) runs.push_back(picture.at(x + k, y));
            }
            x += length;
        }
    }
    return runs;
}

Bytes encode_cl2_runs(const Picture& picture) {
    Bytes runs;
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width;) {
            if (picture.at(x, y) == 0) {
                const int length = std::min(same_kind_run(picture, x, y), cl2_longest_skip);
                runs.push_back(static_cast<std::uint8_t>(length));
                x += length;
                continue;
            }
            const int drawn_end = x + same_kind_run(picture, x, y);
            // The cap keeps a fill within the drawn pixels and its control byte in range. A
            // stretch of 70 equal pixels becomes fills of 63 and 7, with control bytes 0x80 and
            // 0xB8.
            const int repeat = repeat_run(picture, x, y, std::min(drawn_end, x + cl2_longest_fill));
            if (repeat >= cl2_shortest_fill) {
                runs.push_back(static_cast<std::uint8_t>(0xBF - repeat));
                runs.push_back(picture.at(x, y));
                x += repeat;
                continue;
            }
            // A literal run up to the next repeat worth a fill run, or the end of the drawn pixels.
            int end = x;
            // Looking ahead from each pixel leaves a coming repeat to the next pass: 1 2 3 3 3
            // gives the literal 0xFE 1 2, then the fill 0xBC 3.
            while (end < drawn_end && end - x < cl2_longest_literal &&
                   repeat_run(picture, end, y, drawn_end) < cl2_shortest_fill)
                ++end;
            if (end == x) end = x + 1;
            runs.push_back(static_cast<std::uint8_t>(0x100 - (end - x)));
            for (int k = x; k < end; ++k) runs.push_back(picture.at(k, y));
            x = end;
        }
    }
    return runs;
}

void append_u32(Bytes& bytes, std::uint32_t word) {
    // Lowest byte first, whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}

void put_u32(Bytes& bytes, std::size_t offset, std::uint32_t word) {
    // Overwrites four existing bytes and never grows the vector; at() throws if the word would run
    // past the end.
    for (int k = 0; k < 4; ++k) bytes.at(offset + static_cast<std::size_t>(k)) = static_cast<std::uint8_t>(word >> (8 * k));
}

Bytes frame_directory_with_frames(const std::vector<Bytes>& frame_runs, bool with_headers) {
    Bytes group;
    const std::size_t count = frame_runs.size();
    append_u32(group, static_cast<std::uint32_t>(count));
    // The table is one count word plus count + 1 offsets, so with two frames the data starts at
    // 16. If the first frame has a header and 5 bytes of runs, the second starts at 31.
    std::size_t offset = 4 + 4 * (count + 1);
    for (const Bytes& runs : frame_runs) {
        append_u32(group, static_cast<std::uint32_t>(offset));
        offset += runs.size() + (with_headers ? frame_header_size : 0);
    }
    append_u32(group, static_cast<std::uint32_t>(offset));
    for (const Bytes& runs : frame_runs) {
        if (with_headers) group.insert(group.end(), frame_header_size, frame_header_filler);
        group.insert(group.end(), runs.begin(), runs.end());
    }
    return group;
}

Bytes cel_file(const std::vector<Picture>& frames) {
    std::vector<Bytes> runs;
    for (const Picture& frame : frames) runs.push_back(encode_cel_runs(frame));
    return frame_directory_with_frames(runs, frames.size() >= 2);
}

Bytes cow_file(const std::vector<std::vector<Picture>>& groups) {
    Bytes file(file_header_size, file_header_filler);
    for (const auto& group : groups) {
        std::vector<Bytes> runs;
        for (const Picture& frame : group) runs.push_back(encode_cel_runs(frame));
        // Groups are simply appended; adding a group's end word to its start gives the start of
        // the next group.
        const Bytes bytes = frame_directory_with_frames(runs, group.size() >= 2);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    return file;
}

Bytes cl2_file(const std::vector<std::vector<Picture>>& groups) {
    Bytes file(file_header_size, file_header_filler);
    std::size_t directories_size = 0;
    // Each directory takes a count, one offset per frame and an end offset. This sum must match
    // what the loop below appends, because data_offset is fixed before any directory is written.
    for (const auto& group : groups) directories_size += 4 * group.size() + 8;
    std::size_t data_offset = file_header_size + directories_size;
    Bytes data;
    for (const auto& group : groups) {
        const std::size_t group_offset = file.size();
        append_u32(file, static_cast<std::uint32_t>(group.size()));
        for (const Picture& frame : group) {
            // Offsets count from the group's own directory, though the data lies behind all of
            // them. With two groups of one frame each, data starts at 32 + 24 = 56, so the first
            // group, at 32, stores 24.
            append_u32(file, static_cast<std::uint32_t>(data_offset + data.size() - group_offset));
            data.insert(data.end(), frame_header_size, frame_header_filler);
            const Bytes runs = encode_cl2_runs(frame);
            data.insert(data.end(), runs.begin(), runs.end());
        }
        append_u32(file, static_cast<std::uint32_t>(data_offset + data.size() - group_offset));
    }
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

Bytes distinct_palette() {
    Bytes palette;
    for (int i = 0; i < 256; ++i) {
        palette.push_back(static_cast<std::uint8_t>(i));
        palette.push_back(static_cast<std::uint8_t>(255 - i));
        // The product wraps at 256, so entry 7 is 7, 248, 3.
        palette.push_back(static_cast<std::uint8_t>((i * 37) & 0xFF));
    }
    return palette;
}

}  // namespace sprite_encoder
