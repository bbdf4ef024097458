/* libFuzzer target for the C API, in C as its users write it: every input is one sprite file of
 * one layout (byte 0 modulo 3: cel, cow, cl2; see fuzz_input.hpp), decoded through
 * spritegif_decoder_next; the frames decoded (those of at least one row) are encoded with
 * spritegif_encode, and what it made is decoded again. Build and run: see CMakeLists.txt beside
 * this file.
 *
 * It aborts on a status that is no status, a last error that differs from the status returned,
 * a frame whose indices are not all readable (the sanitizers see to that), an encoding that
 * fails otherwise than by a frame that would not be read back, and an encoded file that does not
 * decode to exactly the frames encoded. A few bytes can hold frames of gigabytes (windows past
 * the end of the file); an input ends its decoding once the frames kept hold 2^24 indices. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "spritegif.h"

#define INDEX_BUDGET ((size_t)1 << 24)

typedef struct kept_frames {
    spritegif_frame* frames;
    size_t count, capacity, indices;
} kept_frames;

static void fail(const char* what, spritegif_status status) {
    fprintf(stderr, "capi_fuzz: %s: status %d (%s)\n", what, (int)status, spritegif_error_text(status));
    abort();
}

static void keep(kept_frames* kept, const spritegif_frame* frame) {
    const size_t places = (size_t)frame->width * frame->height;
    uint8_t* indices;
    if (kept->count == kept->capacity) {
        kept->capacity = kept->capacity == 0 ? 16 : kept->capacity * 2;
        kept->frames = realloc(kept->frames, kept->capacity * sizeof *kept->frames);
        if (kept->frames == NULL) abort();
    }
    indices = malloc(places);
    if (indices == NULL) abort();
    memcpy(indices, frame->indices, places);
    kept->frames[kept->count] = *frame;
    kept->frames[kept->count].indices = indices;
    ++kept->count;
    kept->indices += places;
}

static void release(kept_frames* kept) {
    size_t k;
    for (k = 0; k < kept->count; ++k) free((void*)kept->frames[k].indices);
    free(kept->frames);
}

/* Decodes the file into kept, frames of no rows left out when rows_only, until the frames kept
 * hold budget indices; gives the status that ended it (SPRITEGIF_END, a failure, or SPRITEGIF_OK
 * where the budget ended it). */
static spritegif_status decode(const uint8_t* bytes, size_t size, spritegif_layout layout, kept_frames* kept,
                               int rows_only, size_t budget) {
    spritegif_decoder* decoder = NULL;
    spritegif_frame frame;
    spritegif_status status = spritegif_decoder_open(bytes, size, layout, NULL, 0, &decoder);
    if (status != SPRITEGIF_OK) fail("open", status);
    while (kept->indices < budget && (status = spritegif_decoder_next(decoder, &frame)) == SPRITEGIF_OK) {
        if (frame.width == 0 || (uint64_t)frame.width * frame.height > frame.length) fail("frame size", status);
        if (frame.height > 0 || !rows_only) keep(kept, &frame);
    }
    if (status > SPRITEGIF_INTERNAL_ERROR || status == SPRITEGIF_INVALID_ARGUMENT || status == SPRITEGIF_INTERNAL_ERROR)
        fail("decode", status);
    if (spritegif_last_error(decoder).status != status) fail("last error", status);
    spritegif_decoder_close(decoder);
    return status;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kept_frames decoded = {NULL, 0, 0, 0}, again = {NULL, 0, 0, 0};
    spritegif_layout layout;
    uint8_t* encoded = NULL;
    size_t encoded_size = 0, k;
    spritegif_error error;
    spritegif_status status;
    if (size == 0) return 0;
    layout = (spritegif_layout)(data[0] % 3);
    decode(data + 1, size - 1, layout, &decoded, 1, INDEX_BUDGET);
    /* Frame numbers within their groups as the encoded file holds them. */
    for (k = 0; k < decoded.count; ++k)
        decoded.frames[k].index = k > 0 && decoded.frames[k - 1].group == decoded.frames[k].group
                                      ? decoded.frames[k - 1].index + 1
                                      : 0;
    status = spritegif_encode(layout, decoded.frames, decoded.count, &encoded, &encoded_size, &error);
    if (status != error.status || (status != SPRITEGIF_OK && status != SPRITEGIF_NOT_READ_BACK)) fail("encode", status);
    if (status == SPRITEGIF_OK) {
        if (decode(encoded, encoded_size, layout, &again, 0, SIZE_MAX) != SPRITEGIF_END) fail("decode of the encoded file", status);
        if (again.count != decoded.count) fail("frames of the encoded file", status);
        for (k = 0; k < again.count; ++k) {
            const spritegif_frame* meant = &decoded.frames[k];
            const spritegif_frame* got = &again.frames[k];
            if (got->group != meant->group || got->index != meant->index || got->width != meant->width ||
                got->height != meant->height ||
                memcmp(got->indices, meant->indices, (size_t)got->width * got->height) != 0)
                fail("a frame of the encoded file", status);
        }
    }
    spritegif_free(encoded);
    release(&decoded);
    release(&again);
    return 0;
}
