#include "encoder/sprite_writer.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

namespace spritegif {

namespace {

// Pixels in raster order, as a reader fills its raster: row 0 is the bottom row of the picture.
// A place is drawn when a literal or fill run writes it; transparent pixels are skipped, but the
// planners below may draw some of them with index 0, which reads back the same.
struct Frame {
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint8_t> drawn;

    std::size_t place(std::int32_t x, std::int32_t row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
};

Frame raster_of(const Picture& picture) {
    Frame frame{picture.width, picture.height, {}, {}};
    const std::size_t size = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    frame.indices.resize(size);
    frame.drawn.resize(size);
    for (std::int32_t row = 0; row < picture.height; ++row)
        for (std::int32_t x = 0; x < picture.width; ++x) {
            const std::uint8_t index = picture.at(x, picture.height - 1 - row);
            frame.indices[frame.place(x, row)] = index;
            frame.drawn[frame.place(x, row)] = index != 0;
        }
    return frame;
}

// Places of one kind from `start` to the end of the row.
std::int32_t same_kind_length(const Frame& frame, std::size_t start, std::int32_t row_end_x, std::int32_t x) {
    std::int32_t length = 0;
    while (x + length < row_end_x && frame.drawn[start + static_cast<std::size_t>(length)] == frame.drawn[start]) ++length;
    return length;
}

// CEL. A reader sees a row end only at a break: two runs of one kind in a row, the first shorter
// than the longest run of its kind. Every region of one kind is written as full runs and then the
// rest, so breaks fall only where a row ends and the next begins with the same kind; the width
// read back is then the width times the greatest common divisor of the rows that begin at a
// break. A break after row 0 alone makes that divisor 1.
struct CelRun {
    bool drawn;
    std::int32_t length;
};

std::vector<CelRun> cel_runs(const Frame& frame, bool close_first_row) {
    std::vector<CelRun> runs;
    for (std::int32_t row = 0; row < frame.height; ++row) {
        for (std::int32_t x = 0; x < frame.width;) {
            const std::size_t start = frame.place(x, row);
            const bool drawn = frame.drawn[start] != 0;
            const std::int32_t length =
                std::min(same_kind_length(frame, start, frame.width, x), drawn ? cel_full_literal : cel_full_skip);
            runs.push_back({drawn, length});
            x += length;
        }
        // A literal run of no pixels after a full one makes the row's end a break.
        if (row == 0 && close_first_row && runs.back().length == cel_full_literal) runs.push_back({true, 0});
    }
    if (frame.height == 1 && close_first_row) runs.push_back({true, 0});
    return runs;
}

bool is_cel_break(const CelRun& run, const CelRun& next) {
    return run.drawn == next.drawn && run.length != (run.drawn ? cel_full_literal : cel_full_skip);
}

// Whether the breaks of the runs tell the frame's width: every break offset is a multiple of it,
// and their greatest common divisor is the width itself.
bool breaks_show_width(const std::vector<CelRun>& runs, std::int32_t width) {
    std::int64_t offset = 0;
    std::int64_t divisor = 0;
    for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
        offset += runs[k].length;
        if (is_cel_break(runs[k], runs[k + 1])) divisor = std::gcd(divisor, offset);
    }
    return divisor == width;
}

Bytes cel_bytes(const Frame& frame, const std::vector<CelRun>& runs) {
    Bytes bytes;
    std::size_t place = 0;
    for (const CelRun& run : runs) {
        if (run.drawn) {
            bytes.push_back(static_cast<std::uint8_t>(run.length));
            for (std::int32_t k = 0; k < run.length; ++k) bytes.push_back(frame.indices[place + static_cast<std::size_t>(k)]);
        } else {
            bytes.push_back(static_cast<std::uint8_t>(cel_skip_base - run.length));
        }
        place += static_cast<std::size_t>(run.length);
    }
    return bytes;
}

// CL2. A reader takes as width the divisor of the frame length, from 5 up to the length - 6,
// under which drawn pixels stand most often right above drawn pixels, the smaller one on equal
// scores. Only which places are drawn matters, so the planner may draw transparent pixels with
// index 0: a column of them stands on itself at the true width only.
// Each round costs a pass over the frame per rival and column, and one per candidate.
constexpr std::int32_t planning_rounds = 32;

std::vector<std::int32_t> overlap_candidates(std::int32_t length) {
    const Cl2WidthCandidates candidates = cl2_width_candidates(length);
    return {candidates.all().begin(), candidates.all().end()};
}

std::int64_t overlap_score(const std::vector<std::uint8_t>& drawn, std::int32_t width) {
    const std::size_t step = static_cast<std::size_t>(width);
    std::int64_t score = 0;
    for (std::size_t place = 0; place + step < drawn.size(); ++place) score += drawn[place] & drawn[place + step];
    return score;
}

// By how much the true width beats its best rival; at least 0 when the reader picks it.
std::int64_t overlap_margin(const std::vector<std::int64_t>& scores, const std::vector<std::int32_t>& candidates,
                            std::size_t own) {
    std::int64_t margin = std::numeric_limits<std::int64_t>::max();
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (k == own) continue;
        const std::int64_t lead = scores[own] - scores[k] - (k < own ? 1 : 0);
        margin = std::min(margin, lead);
    }
    return margin;
}

// Pairs that drawing column x of the frame would add under the listed candidates.
std::vector<std::int64_t> column_gains(const Frame& frame, std::int32_t x, const std::vector<std::int32_t>& widths) {
    const auto width = static_cast<std::size_t>(frame.width);
    const std::size_t column = static_cast<std::size_t>(x);
    const auto after = [&](std::size_t place) { return frame.drawn[place] != 0 || place % width == column; };
    std::vector<std::int64_t> gains(widths.size(), 0);
    for (std::size_t k = 0; k < widths.size(); ++k) {
        const auto step = static_cast<std::size_t>(widths[k]);
        for (std::int32_t row = 0; row < frame.height; ++row) {
            const std::size_t place = frame.place(x, row);
            if (frame.drawn[place] != 0) continue;
            if (place + step < frame.drawn.size() && after(place + step)) ++gains[k];
            if (place >= step && frame.drawn[place - step] != 0) ++gains[k];
        }
    }
    return gains;
}

// Draws the transparent places with a drawn place right above or below them (at the true width)
// where no contested rival has a drawn place at its own distance; returns the margin after.
std::int64_t fill_vertical_gaps(Frame& frame, const std::vector<std::int32_t>& candidates,
                                const std::vector<std::int32_t>& contest, std::size_t own) {
    const std::vector<std::uint8_t> before = frame.drawn;
    const auto drawn_at = [&](std::size_t place, std::size_t step, bool up) {
        if (up) return place + step < before.size() && before[place + step] != 0;
        return place >= step && before[place - step] != 0;
    };
    bool any = false;
    for (std::size_t place = 0; place < before.size(); ++place) {
        if (before[place] != 0) continue;
        const auto own_step = static_cast<std::size_t>(contest.front());
        if (!drawn_at(place, own_step, true) && !drawn_at(place, own_step, false)) continue;
        bool rival_gains = false;
        for (std::size_t k = 1; k < contest.size() && !rival_gains; ++k) {
            const auto step = static_cast<std::size_t>(contest[k]);
            rival_gains = drawn_at(place, step, true) || drawn_at(place, step, false);
        }
        if (rival_gains) continue;
        frame.drawn[place] = 1;
        any = true;
    }
    if (!any) return std::numeric_limits<std::int64_t>::min();
    std::vector<std::int64_t> scores;
    for (const std::int32_t width : candidates) scores.push_back(overlap_score(frame.drawn, width));
    return overlap_margin(scores, candidates, own);
}

// Draws transparent pixels with index 0 until the reader would pick the true width: each round
// either the vertical gaps that only the true width gains from, or the whole column that helps
// it most against the candidates that beat it, whichever leads further. Leaves the frame as it
// was when the true width does not win.
void plan_cl2_overlap(Frame& frame) {
    const std::int32_t length = frame.width * frame.height;
    const std::vector<std::int32_t> candidates = overlap_candidates(length);
    const auto own_at = std::find(candidates.begin(), candidates.end(), frame.width);
    if (own_at == candidates.end() || candidates.size() == 1) return;
    const auto own = static_cast<std::size_t>(own_at - candidates.begin());

    const Frame unplanned = frame;
    for (std::int32_t round = 0;; ++round) {
        std::vector<std::int64_t> scores;
        for (const std::int32_t width : candidates) scores.push_back(overlap_score(frame.drawn, width));
        const std::int64_t margin = overlap_margin(scores, candidates, own);
        if (margin >= 0) return;
        if (round == planning_rounds) break;

        // The true width first, then its rivals, with their leads over it.
        std::vector<std::int32_t> contest{frame.width};
        std::vector<std::int64_t> leads{0};
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const std::int64_t lead = scores[k] - scores[own] + (k < own ? 1 : 0);
            if (k != own && lead > 0) {
                contest.push_back(candidates[k]);
                leads.push_back(lead);
            }
        }
        std::int64_t best_margin = margin;
        std::int32_t best_column = -1;
        for (std::int32_t x = 0; x < frame.width; ++x) {
            const std::vector<std::int64_t> gains = column_gains(frame, x, contest);
            std::int64_t trial_margin = std::numeric_limits<std::int64_t>::max();
            for (std::size_t k = 1; k < contest.size(); ++k)
                trial_margin = std::min(trial_margin, gains[0] - gains[k] - leads[k]);
            if (trial_margin > best_margin) {
                best_margin = trial_margin;
                best_column = x;
            }
        }
        // The other move: every transparent place right above or below a drawn one, where none of
        // the rivals would gain from it.
        Frame gaps_filled = frame;
        const std::int64_t gaps_margin = fill_vertical_gaps(gaps_filled, candidates, contest, own);
        if (gaps_margin > best_margin) {
            frame = std::move(gaps_filled);
            continue;
        }
        if (best_column < 0) break;
        for (std::int32_t row = 0; row < frame.height; ++row) frame.drawn[frame.place(best_column, row)] = 1;
    }
    frame = unplanned;
}

std::int32_t repeat_length(const Frame& frame, std::size_t start, std::int32_t limit) {
    std::int32_t length = 0;
    while (length < limit && frame.indices[start + static_cast<std::size_t>(length)] == frame.indices[start]) ++length;
    return length;
}

Bytes cl2_bytes(const Frame& frame) {
    Bytes runs;
    for (std::int32_t row = 0; row < frame.height; ++row) {
        for (std::int32_t x = 0; x < frame.width;) {
            const std::size_t start = frame.place(x, row);
            const std::int32_t same_kind = same_kind_length(frame, start, frame.width, x);
            if (frame.drawn[start] == 0) {
                const std::int32_t length = std::min(same_kind, cl2_full_skip);
                runs.push_back(static_cast<std::uint8_t>(length));
                x += length;
                continue;
            }
            const std::int32_t repeat = repeat_length(frame, start, std::min(same_kind, cl2_full_fill));
            if (repeat >= cl2_shortest_fill) {
                runs.push_back(static_cast<std::uint8_t>(cl2_fill_base - repeat));
                runs.push_back(frame.indices[start]);
                x += repeat;
                continue;
            }
            // A literal run up to the next repeat worth a fill run, or the end of the drawn pixels.
            std::int32_t length = 0;
            while (length < same_kind && length < cl2_full_literal &&
                   repeat_length(frame, start + static_cast<std::size_t>(length),
                                 std::min(same_kind - length, cl2_shortest_fill)) < cl2_shortest_fill)
                ++length;
            length = std::max(length, 1);
            runs.push_back(static_cast<std::uint8_t>(cl2_literal_base - length));
            for (std::int32_t k = 0; k < length; ++k) runs.push_back(frame.indices[start + static_cast<std::size_t>(k)]);
            x += length;
        }
    }
    return runs;
}

}  // namespace

std::uint8_t Picture::at(std::int32_t x, std::int32_t y_from_top) const {
    return pixels.at(static_cast<std::size_t>(y_from_top) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
}

Picture transparent_picture(std::int32_t width, std::int32_t height) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return picture;
}

Bytes encode_cel_runs(const Picture& picture) {
    Frame frame = raster_of(picture);
    std::vector<CelRun> runs = cel_runs(frame, false);
    if (frame.width == 0 || frame.height == 0 || breaks_show_width(runs, frame.width)) return cel_bytes(frame, runs);
    // Row 0 ends and row 1 begins with a drawn pixel (a transparent one drawn with index 0); a
    // one-row frame gets its break from a literal run of no pixels at its end.
    frame.drawn[frame.place(frame.width - 1, 0)] = 1;
    if (frame.height > 1) frame.drawn[frame.place(0, 1)] = 1;
    runs = cel_runs(frame, true);
    return cel_bytes(frame, runs);
}

Bytes encode_cl2_runs(const Picture& picture) {
    Frame frame = raster_of(picture);
    plan_cl2_overlap(frame);
    return cl2_bytes(frame);
}

void append_u32(Bytes& bytes, std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}

void put_u32(Bytes& bytes, std::size_t offset, std::uint32_t word) {
    for (std::size_t k = 0; k < 4; ++k) bytes.at(offset + k) = static_cast<std::uint8_t>(word >> (8 * k));
}

namespace {
constexpr std::size_t word_size = directory_entry_size;
}  // namespace

Bytes frame_directory_with_frames(const std::vector<Bytes>& frame_runs, bool with_headers) {
    Bytes group;
    const std::size_t count = frame_runs.size();
    append_u32(group, static_cast<std::uint32_t>(count));
    std::size_t offset = word_size + word_size * (count + 1);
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
    Bytes file(grouped_file_header_size, file_header_filler);
    for (const auto& group : groups) {
        std::vector<Bytes> runs;
        for (const Picture& frame : group) runs.push_back(encode_cel_runs(frame));
        const Bytes bytes = frame_directory_with_frames(runs, group.size() >= 2);
        file.insert(file.end(), bytes.begin(), bytes.end());
    }
    return file;
}

Bytes cl2_file(const std::vector<std::vector<Picture>>& groups) {
    Bytes file(grouped_file_header_size, file_header_filler);
    std::size_t directories_size = 0;
    for (const auto& group : groups) directories_size += word_size * group.size() + group_directory_fixed_size;
    const std::size_t data_offset = grouped_file_header_size + directories_size;
    Bytes data;
    std::size_t last_group_offset = 0;
    for (const auto& group : groups) {
        last_group_offset = file.size();
        append_u32(file, static_cast<std::uint32_t>(group.size()));
        for (const Picture& frame : group) {
            append_u32(file, static_cast<std::uint32_t>(data_offset + data.size() - last_group_offset));
            data.insert(data.end(), frame_header_size, frame_header_filler);
            const Bytes runs = encode_cl2_runs(frame);
            data.insert(data.end(), runs.begin(), runs.end());
        }
        append_u32(file, static_cast<std::uint32_t>(data_offset + data.size() - last_group_offset));
    }
    file.insert(file.end(), data.begin(), data.end());
    if (groups.size() > 1 && groups.back().empty()) {
        file.push_back(file_header_filler);
        put_u32(file, last_group_offset + word_size, static_cast<std::uint32_t>(file.size() - last_group_offset));
    }
    return file;
}

}  // namespace spritegif
