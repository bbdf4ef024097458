// The C face of the core: the decoder handle over the walk, the encoder over the sprite writer,
// and the one boundary where every failure of the core becomes a status. Nothing thrown here
// or in the core leaves a function of this file.

#include "spritegif.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "capi/frame_walk.hpp"
#include "core/read_back.hpp"
#include "core/sprite_writer.hpp"

using spritegif::capi::DecodedCopy;
using spritegif::capi::FrameWalk;
using spritegif::capi::failure_values;
using spritegif::capi::status_only;

// The decoder walks the file once and keeps the frames it has decoded ahead of the caller, up to
// a budget of indices; when the caller has taken them all and the walk had stopped at the
// budget, the next walk starts again from the start of the file and copies from the first frame
// not yet given on. A file of ordinary frames is walked once; a small file whose frames
// decode to gigabytes (windows past the end of the file, where every byte reads 0xFF) is walked
// several times, in memory of the budget's size.
struct spritegif_decoder {
    std::unique_ptr<FrameWalk> walk;
    std::deque<DecodedCopy> ahead;     // decoded, not yet given
    DecodedCopy current;               // the frame given last, whose indices the caller holds
    std::size_t given = 0;             // frames given so far
    bool walk_complete = false;        // nothing more after the frames ahead but end_status
    spritegif_error end_status = status_only(SPRITEGIF_END);  // after the last frame
    spritegif_error last = status_only(SPRITEGIF_OK);
};

namespace {

constexpr std::size_t decode_ahead_budget = std::size_t{64} << 20;
// Every group up to the last one given is kept, each with a few vectors of its own.
constexpr std::int32_t most_groups = 1 << 20;

// Runs body, whose failures come back as the failure's values; every exception the core or the
// standard library throws ends here.
template <typename Body>
spritegif_error guarded(Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return status_only(SPRITEGIF_OUT_OF_MEMORY);
    } catch (...) {
        return status_only(SPRITEGIF_INTERNAL_ERROR);
    }
}

bool valid_layout(spritegif_layout layout) {
    return layout == SPRITEGIF_CEL || layout == SPRITEGIF_COW || layout == SPRITEGIF_CL2;
}

// Decodes the next frames ahead, from the first one not given yet.
void decode_ahead(spritegif_decoder& decoder) {
    const FrameWalk::Outcome outcome = decoder.walk->copy_frames(decoder.given, decode_ahead_budget, decoder.ahead);
    if (outcome.complete) {
        decoder.walk_complete = true;
        decoder.end_status = outcome.end;
        decoder.walk.reset();
    }
}

spritegif_error next_frame(spritegif_decoder& decoder, spritegif_frame& frame) {
    if (decoder.ahead.empty() && !decoder.walk_complete) decode_ahead(decoder);
    if (decoder.ahead.empty()) {
        decoder.current = {};
        return decoder.end_status;
    }
    decoder.current = std::move(decoder.ahead.front());
    decoder.ahead.pop_front();
    ++decoder.given;
    const DecodedCopy& copy = decoder.current;
    frame = spritegif_frame{copy.group,
                            copy.index,
                            static_cast<std::uint32_t>(copy.picture.width),
                            static_cast<std::uint32_t>(copy.picture.height),
                            copy.length,
                            copy.picture.pixels.data()};
    return status_only(SPRITEGIF_OK);
}

// The frames given to spritegif_encode, checked, as groups of pictures.
struct EncodeInput {
    std::vector<std::vector<spritegif::Picture>> groups;
    spritegif_error failure = status_only(SPRITEGIF_OK);
};

EncodeInput pictures_of(spritegif_layout layout, std::span<const spritegif_frame> frames) {
    EncodeInput input;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const spritegif_frame& frame = frames[k];
        const std::int32_t group = frame.group;
        const std::int32_t last_group = input.groups.empty() ? 0 : static_cast<std::int32_t>(input.groups.size()) - 1;
        const auto frame_in_group = static_cast<std::int32_t>(
            static_cast<std::size_t>(group) < input.groups.size() ? input.groups[static_cast<std::size_t>(group)].size() : 0);
        if (group < last_group || group >= most_groups || (layout == SPRITEGIF_CEL && group != 0) ||
            frame.indices == nullptr) {
            input.failure = failure_values(SPRITEGIF_INVALID_ARGUMENT, group, frame_in_group, frame.width, 0, 0);
            return input;
        }
        const std::uint64_t places = std::uint64_t{frame.width} * frame.height;
        if (frame.width == 0 || frame.height == 0 || places > spritegif::capi::most_frame_places) {
            input.failure = failure_values(SPRITEGIF_BAD_FRAME, group, frame_in_group, frame.width,
                                           places > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(places),
                                           spritegif::capi::most_frame_places);
            return input;
        }
        input.groups.resize(std::max(input.groups.size(), static_cast<std::size_t>(group) + 1));
        spritegif::Picture picture;
        picture.width = static_cast<std::int32_t>(frame.width);
        picture.height = static_cast<std::int32_t>(frame.height);
        picture.pixels.assign(frame.indices, frame.indices + places);
        input.groups[static_cast<std::size_t>(group)].push_back(std::move(picture));
    }
    return input;
}

// The first thing that would be read back otherwise than it was written, as a failure: where it
// is, and for a frame read at another size the width and length it would be read at.
spritegif_error not_read_back(const spritegif::ReadBackFinding& finding) {
    const auto group = static_cast<std::int32_t>(finding.group);
    const std::int32_t frame = finding.frame ? static_cast<std::int32_t>(*finding.frame) : -1;
    if (finding.what != spritegif::ReadBackFinding::What::size)
        return failure_values(SPRITEGIF_NOT_READ_BACK, group, frame, 0, 0, 0);
    const auto width = static_cast<std::uint32_t>(finding.width);
    return failure_values(SPRITEGIF_NOT_READ_BACK, group, frame, width, width * static_cast<std::uint32_t>(finding.height), 0);
}

spritegif_error encode(spritegif_layout layout, std::span<const spritegif_frame> frames, uint8_t** bytes, size_t* size) {
    EncodeInput input = pictures_of(layout, frames);
    if (input.failure.status != SPRITEGIF_OK) return input.failure;
    // A cl2 file always holds a group, the walk reads one behind the file header: without frames
    // it is a group of none.
    if (layout == SPRITEGIF_CL2 && input.groups.empty()) input.groups.emplace_back();
    const spritegif::WrittenFile encoded = spritegif::write_sprite_file(spritegif::capi::layout_of(layout), input.groups);
    const std::vector<spritegif::ReadBackFinding> findings = spritegif::check_read_back(encoded.encoded());
    if (!findings.empty()) return not_read_back(findings.front());
    auto* copy = static_cast<uint8_t*>(std::malloc(std::max<std::size_t>(encoded.bytes.size(), 1)));
    if (copy == nullptr) return status_only(SPRITEGIF_OUT_OF_MEMORY);
    std::copy(encoded.bytes.begin(), encoded.bytes.end(), copy);
    *bytes = copy;
    *size = encoded.bytes.size();
    return status_only(SPRITEGIF_OK);
}

}  // namespace

extern "C" {

const char* spritegif_version(void) { return SPRITEGIF_VERSION; }

const char* spritegif_error_text(spritegif_status status) {
    switch (status) {
        case SPRITEGIF_OK: return "no failure";
        case SPRITEGIF_END: return "no more frames";
        case SPRITEGIF_INVALID_ARGUMENT: return "invalid argument";
        case SPRITEGIF_OUT_OF_MEMORY: return "out of memory";
        case SPRITEGIF_NO_SEGS: return "no segs";
        case SPRITEGIF_NO_BREAKS: return "no breaks";
        case SPRITEGIF_NO_WIDTH: return "no width";
        case SPRITEGIF_NO_WIDTHS: return "no widths";
        case SPRITEGIF_FRAME_TOO_BIG: return "frame too big";
        case SPRITEGIF_BAD_COUNT: return "bad count";
        case SPRITEGIF_WIDTH_ZERO: return "width 0 is no width";
        case SPRITEGIF_WIDTH_OVER_LENGTH: return "width over the frame's length";
        case SPRITEGIF_BAD_FRAME: return "frame of no width, no height or too many places";
        case SPRITEGIF_NOT_READ_BACK: return "the file would not be read back as the frames given";
        case SPRITEGIF_INTERNAL_ERROR: return "internal error";
    }
    return "unknown status";
}

spritegif_status spritegif_decoder_open(const uint8_t* bytes, size_t size, spritegif_layout layout,
                                        const uint32_t* given_widths, size_t given_width_count,
                                        spritegif_decoder** out) {
    if (out == nullptr) return SPRITEGIF_INVALID_ARGUMENT;
    *out = nullptr;
    if ((bytes == nullptr && size != 0) || (given_widths == nullptr && given_width_count != 0) || !valid_layout(layout))
        return SPRITEGIF_INVALID_ARGUMENT;
    const spritegif_error opened = guarded([&] {
        auto decoder = std::make_unique<spritegif_decoder>();
        decoder->walk = std::make_unique<FrameWalk>(
            layout, std::span{bytes, size},
            std::vector<std::uint32_t>(given_widths, given_widths + given_width_count));
        *out = decoder.release();
        return status_only(SPRITEGIF_OK);
    });
    return opened.status;
}

spritegif_status spritegif_decoder_next(spritegif_decoder* decoder, spritegif_frame* frame) {
    if (decoder == nullptr) return SPRITEGIF_INVALID_ARGUMENT;
    if (frame == nullptr) {
        decoder->last = status_only(SPRITEGIF_INVALID_ARGUMENT);
        return SPRITEGIF_INVALID_ARGUMENT;
    }
    decoder->last = guarded([&] { return next_frame(*decoder, *frame); });
    // A decoder that ran out of memory has lost its place; it stays at that status.
    if (decoder->last.status == SPRITEGIF_OUT_OF_MEMORY || decoder->last.status == SPRITEGIF_INTERNAL_ERROR) {
        decoder->walk.reset();
        decoder->ahead.clear();
        decoder->walk_complete = true;
        decoder->end_status = decoder->last;
    }
    return decoder->last.status;
}

spritegif_error spritegif_last_error(const spritegif_decoder* decoder) {
    if (decoder == nullptr) return status_only(SPRITEGIF_INVALID_ARGUMENT);
    return decoder->last;
}

void spritegif_decoder_close(spritegif_decoder* decoder) { delete decoder; }

spritegif_status spritegif_encode(spritegif_layout layout, const spritegif_frame* frames, size_t frame_count,
                                  uint8_t** bytes, size_t* size, spritegif_error* error) {
    spritegif_error result = status_only(SPRITEGIF_INVALID_ARGUMENT);
    if (bytes != nullptr) *bytes = nullptr;
    if (size != nullptr) *size = 0;
    if (bytes != nullptr && size != nullptr && (frames != nullptr || frame_count == 0) && valid_layout(layout))
        result = guarded([&] { return encode(layout, std::span{frames, frame_count}, bytes, size); });
    if (error != nullptr) *error = result;
    return result.status;
}

void spritegif_free(void* bytes) { std::free(bytes); }

}  // extern "C"
