#include "core/sprite_writer.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#include "core/cl2.hpp"
#include "core/run_rules.hpp"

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
    const auto width = static_cast<std::size_t>(picture.width);
    const std::size_t size = width * static_cast<std::size_t>(picture.height);
    frame.indices.resize(size);
    frame.drawn.resize(size);
    for (std::int32_t row = 0; row < picture.height; ++row) {
        const std::size_t from = static_cast<std::size_t>(picture.height - 1 - row) * width;
        const std::size_t to = frame.place(0, row);
        std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(from), width,
                    frame.indices.begin() + static_cast<std::ptrdiff_t>(to));
    }
    std::transform(frame.indices.begin(), frame.indices.end(), frame.drawn.begin(),
                   [](std::uint8_t index) { return static_cast<std::uint8_t>(index != 0); });
    return frame;
}

// The first of `count` bytes that is 0 (or, with zero false, that is not), or count: looked for a
// word at a time, since a frame of a few drawn pixels is mostly long stretches of skipped places.
std::size_t first_of_kind(const std::uint8_t* bytes, std::size_t count, bool zero) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    std::size_t k = 0;
    for (; k + sizeof(std::uint64_t) <= count; k += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + k, sizeof word);
        // (word - ones) & ~word & highs is not 0 exactly when a byte of the word is 0.
        if (zero ? ((word - ones) & ~word & highs) != 0 : word != 0) break;
    }
    while (k < count && (bytes[k] == 0) != zero) ++k;
    return k;
}

// Places of one kind from `start`, up to the end of the row and at most `longest`: no run is
// longer.
std::int32_t same_kind_length(const Frame& frame, std::size_t start, std::int32_t row_end_x, std::int32_t x,
                              std::int32_t longest) {
    const auto stop = static_cast<std::size_t>(std::min(row_end_x - x, longest));
    return static_cast<std::int32_t>(first_of_kind(frame.drawn.data() + start, stop, frame.drawn[start] != 0));
}

// CEL. A reader sees a row end only at a break (is_cel_break). Every region of one kind is
// written as full runs and then the rest, so breaks fall only where a row ends and the next
// begins with the same kind; the width read back is then the width times the greatest common
// divisor of the rows that begin at a break. A break after row 0 alone makes that divisor 1.
constexpr RunKind kind_of(bool drawn) { return drawn ? RunKind::drawn : RunKind::skipped; }

// A CEL frame is encoded straight from the picture's rows, raster row r being the picture's row
// height - 1 - r: its places are drawn where their index is not 0, and at the few transparent
// places that mark_drawn adds (drawn with index 0) to make a break.
class CelRows {
public:
    explicit CelRows(const Picture& picture) : picture_(picture) {}

    std::int32_t width() const { return picture_.width; }
    std::int32_t height() const { return picture_.height; }
    const std::uint8_t* row(std::int32_t raster_row) const {
        return picture_.pixels.data() +
               static_cast<std::size_t>(picture_.height - 1 - raster_row) * static_cast<std::size_t>(picture_.width);
    }
    void mark_drawn(std::int32_t x, std::int32_t raster_row) { marked_.push_back({x, raster_row}); }

    // The run of one kind from x, up to the end of the row and at most the longest run of its
    // kind: the marked places are drawn whatever their index.
    RunSegment run_at(std::int32_t x, std::int32_t raster_row) const {
        const std::uint8_t* const pixels = row(raster_row);
        const bool drawn = pixels[x] != 0 || marked(x, raster_row);
        std::int32_t end = x + std::min(width() - x, drawn ? cel_full_literal : cel_full_skip);
        std::int32_t at = x + 1;
        if (!drawn) {
            for (const Place& place : marked_)
                if (place.raster_row == raster_row && place.x > x) end = std::min(end, place.x);
            at += static_cast<std::int32_t>(first_of_kind(pixels + at, static_cast<std::size_t>(end - at), false));
        } else {
            for (;;) {
                at += static_cast<std::int32_t>(first_of_kind(pixels + at, static_cast<std::size_t>(end - at), true));
                if (at == end || !marked(at, raster_row)) break;
                ++at;
            }
        }
        return {at - x, kind_of(drawn)};
    }

private:
    struct Place {
        std::int32_t x;
        std::int32_t raster_row;
    };
    bool marked(std::int32_t x, std::int32_t raster_row) const {
        return std::any_of(marked_.begin(), marked_.end(),
                           [&](const Place& place) { return place.x == x && place.raster_row == raster_row; });
    }

    const Picture& picture_;
    std::vector<Place> marked_;
};

std::vector<RunSegment> cel_runs(const CelRows& rows, bool close_first_row) {
    std::vector<RunSegment> runs;
    for (std::int32_t row = 0; row < rows.height(); ++row) {
        for (std::int32_t x = 0; x < rows.width();) {
            runs.push_back(rows.run_at(x, row));
            x += runs.back().length;
        }
        // A literal run of no pixels after a full one makes the row's end a break.
        if (row == 0 && close_first_row && runs.back().length == cel_full_literal) runs.push_back({0, RunKind::drawn});
    }
    if (rows.height() == 1 && close_first_row) runs.push_back({0, RunKind::drawn});
    return runs;
}

// Whether the breaks of the runs tell the frame's width: every break offset is a multiple of it,
// and their greatest common divisor is the width itself.
bool breaks_show_width(const std::vector<RunSegment>& runs, std::int32_t width) {
    std::int64_t offset = 0;
    std::int64_t divisor = 0;
    for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
        offset += runs[k].length;
        if (is_cel_break(runs[k], runs[k + 1])) divisor = std::gcd(divisor, offset);
    }
    return divisor == width;
}

// No run goes past the end of its row.
Bytes cel_bytes(const CelRows& rows, const std::vector<RunSegment>& runs) {
    Bytes bytes;
    std::int32_t x = 0;
    std::int32_t row = 0;
    for (const RunSegment& run : runs) {
        if (run.kind == RunKind::drawn) {
            bytes.push_back(static_cast<std::uint8_t>(run.length));
            // A literal run of no pixels that ends a one-row frame stands past its last row.
            if (run.length > 0) {
                const std::uint8_t* const first = rows.row(row) + x;
                bytes.insert(bytes.end(), first, first + run.length);
            }
        } else {
            bytes.push_back(cel_skip_control(run.length));
        }
        x += run.length;
        if (x == rows.width()) {
            x = 0;
            ++row;
        }
    }
    return bytes;
}

// CL2. A reader takes as width the candidate under which drawn pixels stand most often right above
// drawn pixels (score_vertical_overlap), the smaller one on equal scores (overlap_lead). Only
// which places are drawn matters, so the planner may draw transparent pixels with
// index 0, which read back as the transparent pixels they are: a column of them stands on itself
// at the true width only, and a block of whole columns beats every rival by its edges.
// The planning of a frame is bounded by the places it visits: scoring every candidate once costs
// about 2 visits a place, judging the columns one per place and contested rival. 2^31 visits are
// a few seconds.
constexpr std::int64_t planning_visits = std::int64_t{1} << 31;
// The blocks of whole columns tried at the start: 1 to 15 sixteenths of the width, at the left
// and at the right edge.
constexpr std::int32_t block_steps = 16;

std::vector<std::int32_t> overlap_candidates(std::int32_t length) {
    const Cl2WidthCandidates candidates = cl2_width_candidates(length);
    return {candidates.all().begin(), candidates.all().end()};
}

// The candidates' scores for a plane of drawn places, scored by the reader's own scoring on a mask
// of the reader's shape.
class OverlapScorer {
public:
    explicit OverlapScorer(std::vector<std::int32_t> candidates) : candidates_(std::move(candidates)) {}

    const std::vector<std::int32_t>& candidates() const { return candidates_; }

    std::vector<std::int64_t> scores(const std::vector<std::uint8_t>& drawn, std::int64_t& visits) {
        mask_.assign(opacity_mask_words(drawn.size()), 0);
        for (std::size_t place = 0; place < drawn.size(); ++place)
            mask_[place / mask_word_bits] |= std::uint64_t{drawn[place] != 0} << (place % mask_word_bits);
        const auto length = static_cast<std::int32_t>(drawn.size());
        std::vector<std::int64_t> result;
        for (const std::int32_t width : candidates_) result.push_back(score_vertical_overlap(mask_, length, width));
        visits += static_cast<std::int64_t>(drawn.size()) * 2;
        return result;
    }

private:
    std::vector<std::int32_t> candidates_;
    std::vector<std::uint64_t> mask_;
};

// By how much the true width beats its best rival; at least 0 when the reader picks it.
std::int64_t overlap_margin(const std::vector<std::int64_t>& scores, const std::vector<std::int32_t>& candidates,
                            std::size_t own) {
    std::int64_t margin = std::numeric_limits<std::int64_t>::max();
    for (std::size_t k = 0; k < candidates.size(); ++k)
        if (k != own) margin = std::min(margin, overlap_lead(scores[own], candidates[own], scores[k], candidates[k]));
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
// where no contested rival has a drawn place at its own distance; returns whether it drew any.
bool fill_vertical_gaps(std::vector<std::uint8_t>& drawn, const std::vector<std::int32_t>& contest) {
    const std::vector<std::uint8_t> before = drawn;
    const auto drawn_at = [&](std::size_t place, std::size_t step) {
        return (place + step < before.size() && before[place + step] != 0) || (place >= step && before[place - step] != 0);
    };
    bool any = false;
    for (std::size_t place = 0; place < before.size(); ++place) {
        if (before[place] != 0 || !drawn_at(place, static_cast<std::size_t>(contest.front()))) continue;
        bool rival_gains = false;
        for (std::size_t k = 1; k < contest.size() && !rival_gains; ++k)
            rival_gains = drawn_at(place, static_cast<std::size_t>(contest[k]));
        if (rival_gains) continue;
        drawn[place] = 1;
        any = true;
    }
    return any;
}

// The frame with every place of columns first to end - 1 drawn.
std::vector<std::uint8_t> with_columns(const Frame& frame, std::int32_t first, std::int32_t end) {
    std::vector<std::uint8_t> drawn = frame.drawn;
    for (std::int32_t row = 0; row < frame.height; ++row)
        std::fill(drawn.begin() + static_cast<std::ptrdiff_t>(frame.place(first, row)),
                  drawn.begin() + static_cast<std::ptrdiff_t>(frame.place(end, row)), 1);
    return drawn;
}

// Draws transparent pixels with index 0 until the reader would pick the true width. It starts
// from the frame as it is or with a block of whole columns drawn at either edge, whichever leads
// furthest; then each round takes the move that leads furthest: the vertical gaps that only the
// true width gains from, or the whole column that helps it most against the candidates that beat
// it. Leaves the frame as it was when the true width does not win within the planning's bound.
Cl2Plan plan_cl2_overlap(Frame& frame) {
    const std::int32_t length = frame.width * frame.height;
    OverlapScorer scorer(overlap_candidates(length));
    const std::vector<std::int32_t>& candidates = scorer.candidates();
    const auto own_at = std::find(candidates.begin(), candidates.end(), frame.width);
    if (own_at == candidates.end()) return Cl2Plan::no_candidate;
    if (candidates.size() == 1) return Cl2Plan::read_right;
    const auto own = static_cast<std::size_t>(own_at - candidates.begin());
    std::int64_t visits = 0;
    const auto margin_of = [&](const std::vector<std::uint8_t>& drawn) {
        return overlap_margin(scorer.scores(drawn, visits), candidates, own);
    };

    const Frame unplanned = frame;
    std::int64_t margin = margin_of(frame.drawn);
    if (margin >= 0) return Cl2Plan::read_right;
    if (std::find(frame.drawn.begin(), frame.drawn.end(), 0) == frame.drawn.end()) return Cl2Plan::nothing_to_draw;
    for (std::int32_t step = 1; step < block_steps && margin < 0; ++step) {
        const std::int32_t columns = frame.width * step / block_steps;
        for (const std::int32_t first : {0, frame.width - columns}) {
            std::vector<std::uint8_t> drawn = with_columns(unplanned, first, first + columns);
            const std::int64_t block_margin = margin_of(drawn);
            if (block_margin > margin) {
                margin = block_margin;
                frame.drawn = std::move(drawn);
            }
        }
    }

    while (margin < 0 && visits < planning_visits) {
        const std::vector<std::int64_t> scores = scorer.scores(frame.drawn, visits);
        // The true width first, then its rivals, with their leads over it.
        std::vector<std::int32_t> contest{frame.width};
        std::vector<std::int64_t> leads{0};
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const std::int64_t lead = -overlap_lead(scores[own], frame.width, scores[k], candidates[k]);
            if (k != own && lead > 0) {
                contest.push_back(candidates[k]);
                leads.push_back(lead);
            }
        }
        // Columns that each would lead further, the best first.
        std::vector<std::pair<std::int64_t, std::int32_t>> helping;
        for (std::int32_t x = 0; x < frame.width; ++x) {
            const std::vector<std::int64_t> gains = column_gains(frame, x, contest);
            std::int64_t trial_margin = std::numeric_limits<std::int64_t>::max();
            for (std::size_t k = 1; k < contest.size(); ++k)
                trial_margin = std::min(trial_margin, gains[0] - gains[k] - leads[k]);
            if (trial_margin > margin) helping.emplace_back(trial_margin, x);
        }
        visits += static_cast<std::int64_t>(length) * static_cast<std::int64_t>(contest.size());
        std::sort(helping.begin(), helping.end(), [](const auto& a, const auto& b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
        // Columns gain together what they gain alone but for their pairs with each other, so the
        // best of them are drawn in halving batches, each judged by the scores it gives.
        std::int64_t best_margin = margin;
        std::vector<std::uint8_t> best;
        for (std::size_t count = helping.size(); count > 0; count /= 2) {
            std::vector<std::uint8_t> drawn = frame.drawn;
            for (std::size_t k = 0; k < count; ++k)
                for (std::int32_t row = 0; row < frame.height; ++row) drawn[frame.place(helping[k].second, row)] = 1;
            // A frame drawn all over is read at the narrowest width, whatever leads it shows.
            if (std::find(drawn.begin(), drawn.end(), 0) == drawn.end()) continue;
            const std::int64_t batch_margin = margin_of(drawn);
            if (batch_margin > best_margin) {
                best_margin = batch_margin;
                best = std::move(drawn);
            }
        }
        std::vector<std::uint8_t> gaps_filled = frame.drawn;
        if (fill_vertical_gaps(gaps_filled, contest)) {
            const std::int64_t gaps_margin = margin_of(gaps_filled);
            if (gaps_margin > best_margin) {
                best_margin = gaps_margin;
                best = std::move(gaps_filled);
            }
        }
        visits += static_cast<std::int64_t>(length) * static_cast<std::int64_t>(contest.size());
        if (best.empty()) break;
        frame.drawn = std::move(best);
        margin = best_margin;
    }
    if (margin >= 0) return Cl2Plan::read_right;
    frame = unplanned;
    return Cl2Plan::not_found;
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
            // Every CL2 run is shorter than the longest skip run.
            const std::int32_t same_kind = same_kind_length(frame, start, frame.width, x, cl2_full_skip);
            if (frame.drawn[start] == 0) {
                const std::int32_t length = std::min(same_kind, cl2_full_skip);
                runs.push_back(static_cast<std::uint8_t>(length));
                x += length;
                continue;
            }
            const std::int32_t repeat = repeat_length(frame, start, std::min(same_kind, cl2_full_fill));
            if (repeat >= cl2_shortest_fill) {
                runs.push_back(cl2_fill_control(repeat));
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
            runs.push_back(cl2_literal_control(length));
            for (std::int32_t k = 0; k < length; ++k) runs.push_back(frame.indices[start + static_cast<std::size_t>(k)]);
            x += length;
        }
    }
    return runs;
}

}  // namespace

Bytes encode_cel_runs(const Picture& picture) {
    CelRows rows{picture};
    std::vector<RunSegment> runs = cel_runs(rows, false);
    if (rows.width() == 0 || rows.height() == 0 || breaks_show_width(runs, rows.width())) return cel_bytes(rows, runs);
    // Row 0 ends and row 1 begins with a drawn pixel (a transparent one drawn with index 0); a
    // one-row frame gets its break from a literal run of no pixels at its end.
    rows.mark_drawn(rows.width() - 1, 0);
    if (rows.height() > 1) rows.mark_drawn(0, 1);
    runs = cel_runs(rows, true);
    return cel_bytes(rows, runs);
}

Cl2Frame encode_cl2_frame(const Picture& picture, bool infers_width) {
    Frame frame = raster_of(picture);
    const Cl2Plan plan = infers_width ? plan_cl2_overlap(frame) : Cl2Plan::read_right;
    return {cl2_bytes(frame), plan};
}

Bytes encode_cl2_runs(const Picture& picture) { return encode_cl2_frame(picture, true).runs; }

void append_u32(Bytes& bytes, std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}

void put_u32(Bytes& bytes, std::size_t offset, std::uint32_t word) {
    for (std::size_t k = 0; k < 4; ++k) bytes.at(offset + k) = static_cast<std::uint8_t>(word >> (8 * k));
}

namespace {
constexpr std::size_t word_size = directory_entry_size;

std::size_t runs_size(const std::vector<Bytes>& frame_runs) {
    std::size_t size = 0;
    for (const Bytes& runs : frame_runs) size += runs.size();
    return size;
}

std::size_t directory_with_frames_size(const std::vector<Bytes>& frame_runs, bool with_headers) {
    return word_size * (frame_runs.size() + 2) + runs_size(frame_runs) + (with_headers ? frame_header_size * frame_runs.size() : 0);
}

// The files are made by the functions below into one of two outputs: the bytes themselves, or
// the pieces of a PiecedSpriteFile. An output takes words, fillers and a frame's runs in file
// order, and a word put again at an offset it has taken.
class BytesOut {
public:
    explicit BytesOut(Bytes& file) : file_(file) {}
    void reserve(std::size_t size) { file_.reserve(size); }
    void word(std::uint32_t value) { append_u32(file_, value); }
    void filler(std::size_t count, std::uint8_t byte) { file_.insert(file_.end(), count, byte); }
    void runs(const Bytes& runs) { file_.insert(file_.end(), runs.begin(), runs.end()); }
    void put_word(std::size_t offset, std::uint32_t value) { put_u32(file_, offset, value); }
    std::size_t size() const { return file_.size(); }

private:
    Bytes& file_;
};

// Appends a frame directory with its frames' data; where each frame's runs landed goes to where.
template <typename Out>
void append_directory_with_frames(Out& file, const std::vector<Bytes>& frame_runs, bool with_headers,
                                  std::vector<std::size_t>* where) {
    const std::size_t count = frame_runs.size();
    file.word(static_cast<std::uint32_t>(count));
    std::size_t offset = word_size + word_size * (count + 1);
    for (const Bytes& runs : frame_runs) {
        file.word(static_cast<std::uint32_t>(offset));
        offset += runs.size() + (with_headers ? frame_header_size : 0);
    }
    file.word(static_cast<std::uint32_t>(offset));
    for (const Bytes& runs : frame_runs) {
        if (with_headers) file.filler(frame_header_size, frame_header_filler);
        if (where != nullptr) where->push_back(file.size());
        file.runs(runs);
    }
}

template <typename Out>
void make_cel_file(Out& file, const std::vector<Bytes>& frame_runs, RunOffsets* offsets) {
    const bool with_headers = frame_runs.size() >= 2;
    file.reserve(directory_with_frames_size(frame_runs, with_headers));
    append_directory_with_frames(file, frame_runs, with_headers, offsets != nullptr ? &offsets->emplace_back() : nullptr);
}

template <typename Out>
void make_cow_file(Out& file, const std::vector<std::vector<Bytes>>& groups, RunOffsets* offsets) {
    std::size_t size = grouped_file_header_size;
    for (const auto& group : groups) size += directory_with_frames_size(group, group.size() >= 2);
    file.reserve(size);
    file.filler(grouped_file_header_size, file_header_filler);
    for (const auto& group : groups)
        append_directory_with_frames(file, group, group.size() >= 2, offsets != nullptr ? &offsets->emplace_back() : nullptr);
}

template <typename Out>
void make_cl2_file(Out& file, const std::vector<std::vector<Bytes>>& groups, RunOffsets* offsets) {
    std::size_t directories_size = 0;
    std::size_t data_size = 0;
    for (const auto& group : groups) {
        directories_size += word_size * group.size() + group_directory_fixed_size;
        data_size += runs_size(group) + frame_header_size * group.size();
    }
    const std::size_t data_offset = grouped_file_header_size + directories_size;
    file.reserve(data_offset + data_size + 1);
    file.filler(grouped_file_header_size, file_header_filler);
    std::size_t data_end = data_offset;  // where the next frame's header goes
    std::size_t last_group_offset = 0;
    for (const auto& group : groups) {
        last_group_offset = file.size();
        file.word(static_cast<std::uint32_t>(group.size()));
        std::vector<std::size_t>* where = offsets != nullptr ? &offsets->emplace_back() : nullptr;
        for (const Bytes& runs : group) {
            file.word(static_cast<std::uint32_t>(data_end - last_group_offset));
            if (where != nullptr) where->push_back(data_end + frame_header_size);
            data_end += frame_header_size + runs.size();
        }
        file.word(static_cast<std::uint32_t>(data_end - last_group_offset));
    }
    for (const auto& group : groups)
        for (const Bytes& runs : group) {
            file.filler(frame_header_size, frame_header_filler);
            file.runs(runs);
        }
    if (groups.size() > 1 && groups.back().empty()) {
        file.filler(1, file_header_filler);
        file.put_word(last_group_offset + word_size, static_cast<std::uint32_t>(file.size() - last_group_offset));
    }
}

template <typename Out>
void make_file(Out& file, Layout layout, const std::vector<std::vector<Bytes>>& runs, RunOffsets& offsets) {
    const std::vector<Bytes> none;
    if (layout == Layout::cel) make_cel_file(file, runs.empty() ? none : runs.front(), &offsets);
    else if (layout == Layout::cow) make_cow_file(file, runs, &offsets);
    else make_cl2_file(file, runs, &offsets);
}

// Where each frame's runs lie, into the frames that the read-back compares.
void set_runs_offsets(std::vector<EncodedGroup>& groups, const RunOffsets& offsets) {
    for (std::size_t group = 0; group < groups.size() && group < offsets.size(); ++group)
        for (std::size_t frame = 0; frame < groups[group].frames.size() && frame < offsets[group].size(); ++frame)
            groups[group].frames[frame].runs_offset = offsets[group][frame];
}

}  // namespace

Bytes frame_directory_with_frames(const std::vector<Bytes>& frame_runs, bool with_headers) {
    Bytes group;
    group.reserve(directory_with_frames_size(frame_runs, with_headers));
    BytesOut out{group};
    append_directory_with_frames(out, frame_runs, with_headers, nullptr);
    return group;
}

Bytes cel_file_of_runs(const std::vector<Bytes>& frame_runs, RunOffsets* offsets) {
    Bytes file;
    BytesOut out{file};
    make_cel_file(out, frame_runs, offsets);
    return file;
}

Bytes cow_file_of_runs(const std::vector<std::vector<Bytes>>& groups, RunOffsets* offsets) {
    Bytes file;
    BytesOut out{file};
    make_cow_file(out, groups, offsets);
    return file;
}

Bytes cl2_file_of_runs(const std::vector<std::vector<Bytes>>& groups, RunOffsets* offsets) {
    Bytes file;
    BytesOut out{file};
    make_cl2_file(out, groups, offsets);
    return file;
}

// The pieces' output: words and fillers go into the file's own bytes, one piece for each
// stretch of them; each frame's runs are a piece of their own, left where they are.
class PiecedSpriteFile::Out {
public:
    explicit Out(PiecedSpriteFile& file) : file_(file) {}
    void reserve(std::size_t) {}
    void word(std::uint32_t value) {
        own_bytes(word_size);
        append_u32(file_.own_, value);
    }
    void filler(std::size_t count, std::uint8_t byte) {
        own_bytes(count);
        file_.own_.insert(file_.own_.end(), count, byte);
    }
    void runs(const Bytes& runs) {
        if (runs.empty()) return;
        file_.pieces_.push_back({file_.size_, runs.size(), false, 0, &runs});
        file_.size_ += runs.size();
    }
    // Only the words between runs are put again.
    void put_word(std::size_t offset, std::uint32_t value) {
        const Piece& piece = file_.piece_at(offset);
        put_u32(file_.own_, piece.own_start + (offset - piece.offset), value);
    }
    std::size_t size() const { return static_cast<std::size_t>(file_.size_); }

private:
    // Makes the next count bytes of the file the file's own, growing the last piece where it is
    // its own too.
    void own_bytes(std::size_t count) {
        if (file_.pieces_.empty() || !file_.pieces_.back().own)
            file_.pieces_.push_back({file_.size_, 0, true, file_.own_.size(), nullptr});
        file_.pieces_.back().size += count;
        file_.size_ += count;
    }

    PiecedSpriteFile& file_;
};

PiecedSpriteFile::PiecedSpriteFile(Layout layout, std::vector<std::vector<Bytes>> runs, std::vector<EncodedGroup>& groups)
    : runs_(std::move(runs)) {
    RunOffsets offsets;
    Out out{*this};
    make_file(out, layout, runs_, offsets);
    set_runs_offsets(groups, offsets);
}

const PiecedSpriteFile::Piece& PiecedSpriteFile::piece_at(std::uint64_t offset) const {
    const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                        [](std::uint64_t at, const Piece& piece) { return at < piece.offset; });
    return *std::prev(after);
}

std::size_t PiecedSpriteFile::read_at(std::uint64_t offset, std::span<std::uint8_t> into) {
    std::size_t copied = 0;
    while (copied < into.size() && offset < size_) {
        const Piece& piece = piece_at(offset);
        const auto within = static_cast<std::size_t>(offset - piece.offset);
        const std::size_t count = std::min(piece.size - within, into.size() - copied);
        const std::uint8_t* from = piece.own ? own_.data() + piece.own_start + within : piece.runs->data() + within;
        std::copy_n(from, count, into.begin() + static_cast<std::ptrdiff_t>(copied));
        copied += count;
        offset += count;
    }
    return copied;
}

FrameRuns encode_frame(Layout layout, const Picture& picture, bool first_of_group) {
    FrameRuns encoded{{}, EncodedFrame{picture.width, picture.height, 0, 0, Cl2Plan::read_right}};
    if (layout == Layout::cl2) {
        Cl2Frame frame = encode_cl2_frame(picture, first_of_group);
        encoded.runs = std::move(frame.runs);
        encoded.frame.plan = frame.plan;
    } else {
        encoded.runs = encode_cel_runs(picture);
    }
    encoded.frame.runs_size = encoded.runs.size();
    return encoded;
}

Bytes file_of_runs(Layout layout, const std::vector<std::vector<Bytes>>& runs, std::vector<EncodedGroup>& groups) {
    RunOffsets offsets;
    Bytes bytes;
    BytesOut out{bytes};
    make_file(out, layout, runs, offsets);
    set_runs_offsets(groups, offsets);
    return bytes;
}

void SpriteFileSize::begin_group() {
    earlier_groups_bytes_ += group_bytes();
    ++groups_;
    frames_ = 0;
    runs_bytes_ = 0;
}

void SpriteFileSize::add_frame(std::size_t runs_size) {
    ++frames_;
    runs_bytes_ += runs_size;
}

// A cel or cow group is its directory (count, start words, end word) with its frames, headers on
// them when there are two or more; a cl2 group is its directory and, behind all directories, its
// frames, each with a header.
std::uint64_t SpriteFileSize::group_bytes() const {
    if (groups_ == 0) return 0;
    if (layout_ == Layout::cl2) return group_directory_fixed_size + (word_size + frame_header_size) * frames_ + runs_bytes_;
    return word_size * (frames_ + 2) + (frames_ >= 2 ? frame_header_size * frames_ : 0) + runs_bytes_;
}

std::uint64_t SpriteFileSize::bytes() const {
    // A cel file of no frames is still its directory.
    if (layout_ == Layout::cel) return groups_ == 0 ? word_size * 2 : group_bytes();
    // A last cl2 group without frames is kept by a filler byte (see cl2_file_of_runs).
    const bool filler = layout_ == Layout::cl2 && groups_ > 1 && frames_ == 0;
    return grouped_file_header_size + earlier_groups_bytes_ + group_bytes() + (filler ? 1 : 0);
}

WrittenFile write_sprite_file(Layout layout, const std::vector<std::vector<Picture>>& groups) {
    WrittenFile file{layout, {}, {}};
    std::vector<std::vector<Bytes>> runs;
    for (const auto& group : groups) {
        if (layout != Layout::cel || file.groups.empty()) {
            file.groups.emplace_back();
            runs.emplace_back();
        }
        for (const Picture& picture : group) {
            FrameRuns encoded = encode_frame(layout, picture, file.groups.back().frames.empty());
            runs.back().push_back(std::move(encoded.runs));
            file.groups.back().frames.push_back(encoded.frame);
        }
    }
    if (layout == Layout::cel && file.groups.empty()) {
        file.groups.emplace_back();
        runs.emplace_back();
    }
    file.bytes = file_of_runs(layout, runs, file.groups);
    return file;
}

Bytes cel_file(const std::vector<Picture>& frames) { return write_sprite_file(Layout::cel, {frames}).bytes; }

Bytes cow_file(const std::vector<std::vector<Picture>>& groups) { return write_sprite_file(Layout::cow, groups).bytes; }

Bytes cl2_file(const std::vector<std::vector<Picture>>& groups) { return write_sprite_file(Layout::cl2, groups).bytes; }

}  // namespace spritegif
