/* The C API from C: hand-made sprite bytes, damaged ones and the bundled samples decoded, frames
 * encoded and decoded again, and the statuses and failure values a caller sees.
 *
 *     capi_tests SAMPLES_DIRECTORY
 *
 * Each failed check prints its line and the case's name; the status is 1 if any failed. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "spritegif.h"

static int failures = 0;
static const char* current_case = "";

#define CHECK(condition)                                                                   \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            fprintf(stderr, "%s:%d: %s: failed: %s\n", __FILE__, __LINE__, current_case, #condition); \
            ++failures;                                                                    \
        }                                                                                  \
    } while (0)

#define CHECK_STATUS(actual, expected)                                                     \
    do {                                                                                   \
        spritegif_status got_ = (actual);                                                  \
        if (got_ != (expected)) {                                                          \
            fprintf(stderr, "%s:%d: %s: status %d (%s), not %d (%s)\n", __FILE__, __LINE__, current_case, \
                    (int)got_, spritegif_error_text(got_), (int)(expected), spritegif_error_text(expected)); \
            ++failures;                                                                    \
        }                                                                                  \
    } while (0)

/* Hand-made files are written with these into a buffer of the test's own. */
typedef struct bytes {
    uint8_t data[256];
    size_t size;
} bytes;

static void put_u32(bytes* out, uint32_t word) {
    int shift;
    for (shift = 0; shift < 32; shift += 8) out->data[out->size++] = (uint8_t)(word >> shift);
}

static void put_runs(bytes* out, const uint8_t* runs, size_t size) {
    memcpy(out->data + out->size, runs, size);
    out->size += size;
}

/* A CEL frame of 4 x 2, bottom row first: two literal runs of four places, the first ending a row. */
static const uint8_t cel_four_by_two[] = {0x04, 1, 2, 3, 4, 0x04, 5, 6, 7, 8};
static const uint8_t four_by_two_top_first[] = {5, 6, 7, 8, 1, 2, 3, 4};

/* A cel file of one frame whose runs are given, or whose window is start to end when runs is null. */
static bytes cel_of_one_frame(const uint8_t* runs, size_t size, uint32_t window_size) {
    bytes file = {{0}, 0};
    const uint32_t start = 12; /* behind the count, the start word and the end word */
    put_u32(&file, 1);
    put_u32(&file, start);
    put_u32(&file, start + (runs != NULL ? (uint32_t)size : window_size));
    if (runs != NULL) put_runs(&file, runs, size);
    return file;
}

/* A cow file of two groups of one frame each, each with the runs given. */
static bytes cow_of_two_groups(const uint8_t* first, size_t first_size, const uint8_t* second, size_t second_size) {
    bytes file = {{0}, 0};
    const uint8_t* runs[2];
    size_t sizes[2];
    int group;
    runs[0] = first;
    runs[1] = second;
    sizes[0] = first_size;
    sizes[1] = second_size;
    memset(file.data, 0x5A, 32);
    file.size = 32;
    for (group = 0; group < 2; ++group) {
        put_u32(&file, 1);
        put_u32(&file, 12);
        put_u32(&file, 12 + (uint32_t)sizes[group]); /* the end word is also the group's size */
        put_runs(&file, runs[group], sizes[group]);
    }
    return file;
}

/* A cl2 file whose only group directory claims more frames than the file holds. */
static bytes cl2_of_bad_count(void) {
    bytes file = {{0}, 0};
    memset(file.data, 0x5A, 32);
    file.size = 32;
    put_u32(&file, 1000);
    put_u32(&file, 16);
    put_u32(&file, 20);
    return file;
}

static void decodes_hand_made_cel_frame(void) {
    const bytes file = cel_of_one_frame(cel_four_by_two, sizeof cel_four_by_two, 0);
    spritegif_decoder* decoder = NULL;
    spritegif_frame frame;
    spritegif_error error;
    current_case = "hand-made cel frame";
    CHECK_STATUS(spritegif_decoder_open(file.data, file.size, SPRITEGIF_CEL, NULL, 0, &decoder), SPRITEGIF_OK);
    CHECK_STATUS(spritegif_decoder_next(decoder, &frame), SPRITEGIF_OK);
    CHECK(frame.group == 0 && frame.index == 0);
    CHECK(frame.width == 4 && frame.height == 2 && frame.length == 8);
    CHECK(memcmp(frame.indices, four_by_two_top_first, sizeof four_by_two_top_first) == 0);
    CHECK_STATUS(spritegif_decoder_next(decoder, &frame), SPRITEGIF_END);
    CHECK_STATUS(spritegif_decoder_next(decoder, &frame), SPRITEGIF_END);
    error = spritegif_last_error(decoder);
    CHECK(error.status == SPRITEGIF_END && error.group == -1 && error.frame == -1);
    spritegif_decoder_close(decoder);
}

/* Given widths take the place of the inferred one; a partial top row is left out. */
static void takes_given_widths(void) {
    static const uint8_t two_wide_top_first[] = {7, 8, 5, 6, 3, 4, 1, 2};
    static const uint8_t three_wide_top_first[] = {4, 5, 6, 1, 2, 3};
    const bytes file = cel_of_one_frame(cel_four_by_two, sizeof cel_four_by_two, 0);
    const uint32_t widths[][2] = {{2, 99}, {3, 1}};
    const uint8_t* expected[] = {two_wide_top_first, three_wide_top_first};
    const uint32_t heights[] = {4, 2};
    size_t k;
    current_case = "given widths";
    for (k = 0; k < 2; ++k) {
        spritegif_decoder* decoder = NULL;
        spritegif_frame frame;
        CHECK_STATUS(spritegif_decoder_open(file.data, file.size, SPRITEGIF_CEL, widths[k], 2, &decoder), SPRITEGIF_OK);
        CHECK_STATUS(spritegif_decoder_next(decoder, &frame), SPRITEGIF_OK);
        CHECK(frame.width == widths[k][0] && frame.height == heights[k] && frame.length == 8);
        CHECK(memcmp(frame.indices, expected[k], (size_t)frame.width * frame.height) == 0);
        spritegif_decoder_close(decoder);
    }
}

/* Damaged data and widths a frame cannot take: the frames before the failure, then its status and
 * values, again on every later call. */
static void reports_failures_with_their_values(void) {
    static const uint8_t no_runs[] = {0};
    struct damaged_case {
        const char* name;
        spritegif_layout layout;
        bytes file;
        uint32_t given_width; /* 0: inferred */
        int frames_before;
        spritegif_error expected;
    } cases[7];
    size_t k;
    cases[0] = (struct damaged_case){"no segs", SPRITEGIF_CEL, cel_of_one_frame(NULL, 0, 0), 0, 0,
                                     {SPRITEGIF_NO_SEGS, 0, 0, 0, 0, 0}};
    /* Past the end of the file every byte reads 0xFF, a CEL skip run of one place. */
    cases[1] = (struct damaged_case){"frame too big", SPRITEGIF_CEL, cel_of_one_frame(NULL, 0, 0x200000), 0, 0,
                                     {SPRITEGIF_FRAME_TOO_BIG, 0, 0, 0, 0, 1048576}};
    cases[2] = (struct damaged_case){"bad count", SPRITEGIF_CL2, cl2_of_bad_count(), 0, 0,
                                     {SPRITEGIF_BAD_COUNT, 0, -1, 0, 0, 0}};
    /* A run of no pixels decodes to a frame of length 0, which shows no row's end. */
    cases[3] = (struct damaged_case){"second group damaged", SPRITEGIF_COW,
                                     cow_of_two_groups(cel_four_by_two, sizeof cel_four_by_two, no_runs, sizeof no_runs),
                                     0, 1, {SPRITEGIF_NO_BREAKS, 1, 0, 0, 0, 0}};
    cases[4] = (struct damaged_case){"width 0", SPRITEGIF_CEL, cel_of_one_frame(cel_four_by_two, sizeof cel_four_by_two, 0),
                                     0, 0, {SPRITEGIF_WIDTH_ZERO, 0, 0, 0, 0, 0}};
    cases[5] = (struct damaged_case){"width over the length", SPRITEGIF_CEL,
                                     cel_of_one_frame(cel_four_by_two, sizeof cel_four_by_two, 0), 9, 0,
                                     {SPRITEGIF_WIDTH_OVER_LENGTH, 0, 0, 9, 8, 0}};
    cases[6] = cases[4];
    cases[6].name = "width 0 of the second group";
    cases[6].layout = SPRITEGIF_COW;
    cases[6].file = cow_of_two_groups(cel_four_by_two, sizeof cel_four_by_two, cel_four_by_two, sizeof cel_four_by_two);
    cases[6].frames_before = 1;
    cases[6].expected.group = 1;
    for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const struct damaged_case* c = &cases[k];
        /* "width 0" gives 0 to every group; the second group's case gives 4, then 0. */
        const uint32_t widths[2] = {k == 6 ? 4 : c->given_width, c->given_width};
        const int given = k >= 4;
        spritegif_decoder* decoder = NULL;
        spritegif_frame frame;
        spritegif_error error;
        int round, frame_number;
        current_case = c->name;
        CHECK_STATUS(spritegif_decoder_open(c->file.data, c->file.size, c->layout, given ? widths : NULL, given ? 2 : 0,
                                            &decoder),
                     SPRITEGIF_OK);
        for (frame_number = 0; frame_number < c->frames_before; ++frame_number)
            CHECK_STATUS(spritegif_decoder_next(decoder, &frame), SPRITEGIF_OK);
        for (round = 0; round < 2; ++round) {
            CHECK_STATUS(spritegif_decoder_next(decoder, &frame), c->expected.status);
            error = spritegif_last_error(decoder);
            CHECK(error.status == c->expected.status);
            CHECK(error.group == c->expected.group && error.frame == c->expected.frame);
            CHECK(error.width == c->expected.width && error.length == c->expected.length &&
                  error.limit == c->expected.limit);
        }
        spritegif_decoder_close(decoder);
    }
}

/* The whole of a file, read into memory; NULL when it cannot be read. */
static uint8_t* read_file(const char* path, size_t* size) {
    FILE* file = fopen(path, "rb");
    uint8_t* data = NULL;
    long length;
    if (file == NULL) return NULL;
    if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) > 0 && fseek(file, 0, SEEK_SET) == 0) {
        data = malloc((size_t)length);
        if (data != NULL && fread(data, 1, (size_t)length, file) != (size_t)length) {
            free(data);
            data = NULL;
        }
        *size = (size_t)length;
    }
    fclose(file);
    return data;
}

/* Every frame of a decoder, copied, for encoding them again. */
typedef struct frame_list {
    spritegif_frame frames[16];
    uint8_t* indices[16];
    size_t count;
} frame_list;

static spritegif_status decode_all(const uint8_t* data, size_t size, spritegif_layout layout, frame_list* list) {
    spritegif_decoder* decoder = NULL;
    spritegif_frame frame;
    spritegif_status status = spritegif_decoder_open(data, size, layout, NULL, 0, &decoder);
    list->count = 0;
    while (status == SPRITEGIF_OK && (status = spritegif_decoder_next(decoder, &frame)) == SPRITEGIF_OK &&
           list->count < 16) {
        const size_t places = (size_t)frame.width * frame.height;
        list->indices[list->count] = malloc(places);
        memcpy(list->indices[list->count], frame.indices, places);
        list->frames[list->count] = frame;
        list->frames[list->count].indices = list->indices[list->count];
        ++list->count;
    }
    spritegif_decoder_close(decoder);
    return status;
}

static void free_frames(frame_list* list) {
    size_t k;
    for (k = 0; k < list->count; ++k) free(list->indices[k]);
    list->count = 0;
}

/* The bundled samples decode to their frames, and encoding those frames again gives the sample's
 * bytes: the samples are written by the same writer. */
static void decodes_and_encodes_the_samples(const char* directory) {
    struct sample_case {
        const char* file;
        spritegif_layout layout;
        size_t frame_count;
        int32_t last_group;
        uint32_t first_width, first_height, last_width, last_height;
    } cases[] = {
        {"bounce.cel", SPRITEGIF_CEL, 6, 0, 24, 20, 24, 20},
        {"gems.cow", SPRITEGIF_COW, 10, 1, 24, 20, 16, 16},
        {"flames.cl2", SPRITEGIF_CL2, 9, 1, 20, 24, 30, 30},
    };
    size_t k;
    for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const struct sample_case* c = &cases[k];
        char path[1024];
        size_t size = 0, encoded_size = 0;
        uint8_t* data;
        uint8_t* encoded = NULL;
        frame_list list;
        spritegif_error error;
        current_case = c->file;
        snprintf(path, sizeof path, "%s/%s", directory, c->file);
        data = read_file(path, &size);
        CHECK(data != NULL);
        if (data == NULL) continue;
        CHECK_STATUS(decode_all(data, size, c->layout, &list), SPRITEGIF_END);
        CHECK(list.count == c->frame_count);
        if (list.count == c->frame_count) {
            const spritegif_frame* first = &list.frames[0];
            const spritegif_frame* last = &list.frames[list.count - 1];
            CHECK(first->group == 0 && first->index == 0 && first->width == c->first_width &&
                  first->height == c->first_height);
            CHECK(last->group == c->last_group && last->width == c->last_width && last->height == c->last_height);
        }
        CHECK_STATUS(spritegif_encode(c->layout, list.frames, list.count, &encoded, &encoded_size, &error), SPRITEGIF_OK);
        CHECK(error.status == SPRITEGIF_OK);
        CHECK(encoded_size == size && encoded != NULL && memcmp(encoded, data, size) == 0);
        spritegif_free(encoded);
        free_frames(&list);
        free(data);
    }
}

/* Frames drawn here, of two groups with an empty one between them, encoded into each layout and
 * decoded again: the same frames. */
static void encodes_and_decodes_each_layout(void) {
    static const char* const drawn[] = {
        /* 8 x 6, group 0 */
        "..####.."
        ".#1111#."
        "#122221#"
        "#122221#"
        ".#1111#."
        "..####..",
        /* 8 x 6, group 0 */
        "...##..."
        "..#11#.."
        ".#1221#."
        ".#1221#."
        "..#11#.."
        "...##...",
        /* 7 x 5, group 2 */
        "3333333"
        "3.....3"
        "3.444.3"
        "3.....3"
        "3333333",
    };
    static const uint32_t sizes[][2] = {{8, 6}, {8, 6}, {7, 5}};
    static const int32_t groups[] = {0, 0, 2};
    const spritegif_layout layouts[] = {SPRITEGIF_CEL, SPRITEGIF_COW, SPRITEGIF_CL2};
    const char* const names[] = {"cel round trip", "cow round trip", "cl2 round trip"};
    uint8_t pixels[3][64];
    spritegif_frame frames[3];
    size_t k, layout;
    for (k = 0; k < 3; ++k) {
        size_t place;
        for (place = 0; place < sizes[k][0] * sizes[k][1]; ++place) {
            const char c = drawn[k][place];
            pixels[k][place] = c == '.' ? 0 : c == '#' ? 200 : (uint8_t)(c - '0');
        }
        frames[k].group = groups[k];
        frames[k].index = 0;
        frames[k].width = sizes[k][0];
        frames[k].height = sizes[k][1];
        frames[k].length = 0;
        frames[k].indices = pixels[k];
    }
    for (layout = 0; layout < 3; ++layout) {
        /* A cel file has one group: its first two frames. */
        const size_t count = layouts[layout] == SPRITEGIF_CEL ? 2 : 3;
        uint8_t* encoded = NULL;
        size_t encoded_size = 0;
        frame_list list;
        current_case = names[layout];
        CHECK_STATUS(spritegif_encode(layouts[layout], frames, count, &encoded, &encoded_size, NULL), SPRITEGIF_OK);
        CHECK_STATUS(decode_all(encoded, encoded_size, layouts[layout], &list), SPRITEGIF_END);
        CHECK(list.count == count);
        for (k = 0; k < list.count && k < count; ++k) {
            const spritegif_frame* got = &list.frames[k];
            CHECK(got->group == frames[k].group && got->index == (k == 1 ? 1 : 0));
            CHECK(got->width == frames[k].width && got->height == frames[k].height);
            CHECK(memcmp(got->indices, frames[k].indices, (size_t)got->width * got->height) == 0);
        }
        free_frames(&list);
        spritegif_free(encoded);
    }
}

/* Frames that cannot be encoded, or would not come back: the status, the frame and its values,
 * and no bytes. */
static void refuses_frames_it_cannot_encode(void) {
    static const uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct encode_case {
        const char* name;
        spritegif_layout layout;
        spritegif_frame frames[2];
        size_t count;
        spritegif_error expected;
    } cases[] = {
        {"no width", SPRITEGIF_COW, {{0, 0, 4, 2, 0, pixels}, {0, 0, 0, 2, 0, pixels}}, 2,
         {SPRITEGIF_BAD_FRAME, 0, 1, 0, 0, 1048576}},
        {"too many places", SPRITEGIF_CEL, {{0, 0, 2048, 1024, 0, pixels}}, 1,
         {SPRITEGIF_BAD_FRAME, 0, 0, 2048, 2097152, 1048576}},
        {"groups backwards", SPRITEGIF_COW, {{1, 0, 4, 2, 0, pixels}, {0, 0, 4, 2, 0, pixels}}, 2,
         {SPRITEGIF_INVALID_ARGUMENT, 0, 0, 4, 0, 0}},
        {"group past the last", SPRITEGIF_COW, {{1048576, 0, 4, 2, 0, pixels}}, 1,
         {SPRITEGIF_INVALID_ARGUMENT, 1048576, 0, 4, 0, 0}},
        {"a group in a cel file", SPRITEGIF_CEL, {{1, 0, 4, 2, 0, pixels}}, 1,
         {SPRITEGIF_INVALID_ARGUMENT, 1, 0, 4, 0, 0}},
        {"no indices", SPRITEGIF_CL2, {{0, 0, 4, 2, 0, NULL}}, 1, {SPRITEGIF_INVALID_ARGUMENT, 0, 0, 4, 0, 0}},
        /* A cl2 reader takes widths from 5 up that leave two rows: 3 x 4 reads as 6 x 2. */
        {"cl2 width no candidate", SPRITEGIF_CL2, {{0, 0, 3, 4, 0, pixels}}, 1,
         {SPRITEGIF_NOT_READ_BACK, 0, 0, 6, 12, 0}},
    };
    size_t k;
    for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const struct encode_case* c = &cases[k];
        uint8_t* encoded = (uint8_t*)pixels;
        size_t encoded_size = 1;
        spritegif_error error;
        current_case = c->name;
        CHECK_STATUS(spritegif_encode(c->layout, c->frames, c->count, &encoded, &encoded_size, &error), c->expected.status);
        CHECK(encoded == NULL && encoded_size == 0);
        CHECK(error.status == c->expected.status);
        CHECK(error.group == c->expected.group && error.frame == c->expected.frame);
        CHECK(error.width == c->expected.width && error.length == c->expected.length && error.limit == c->expected.limit);
    }
}

/* Null pointers and values that are no layout or status. */
static void refuses_invalid_arguments(void) {
    static const uint8_t byte = 0;
    spritegif_decoder* decoder = (spritegif_decoder*)&failures;
    spritegif_frame frame;
    uint8_t* encoded = NULL;
    size_t encoded_size = 0;
    current_case = "invalid arguments";
    CHECK_STATUS(spritegif_decoder_open(&byte, 1, SPRITEGIF_CEL, NULL, 0, NULL), SPRITEGIF_INVALID_ARGUMENT);
    CHECK_STATUS(spritegif_decoder_open(&byte, 1, (spritegif_layout)3, NULL, 0, &decoder), SPRITEGIF_INVALID_ARGUMENT);
    CHECK(decoder == NULL);
    CHECK_STATUS(spritegif_decoder_open(NULL, 1, SPRITEGIF_CEL, NULL, 0, &decoder), SPRITEGIF_INVALID_ARGUMENT);
    CHECK_STATUS(spritegif_decoder_open(&byte, 1, SPRITEGIF_CEL, NULL, 1, &decoder), SPRITEGIF_INVALID_ARGUMENT);
    CHECK_STATUS(spritegif_decoder_next(NULL, &frame), SPRITEGIF_INVALID_ARGUMENT);
    CHECK(spritegif_last_error(NULL).status == SPRITEGIF_INVALID_ARGUMENT);
    CHECK_STATUS(spritegif_encode(SPRITEGIF_CEL, NULL, 1, &encoded, &encoded_size, NULL), SPRITEGIF_INVALID_ARGUMENT);
    CHECK_STATUS(spritegif_encode(SPRITEGIF_COW, NULL, 0, NULL, &encoded_size, NULL), SPRITEGIF_INVALID_ARGUMENT);
    /* An empty file of no bytes at all decodes to no frames, and no frames encode. */
    CHECK_STATUS(spritegif_decoder_open(NULL, 0, SPRITEGIF_COW, NULL, 0, &decoder), SPRITEGIF_OK);
    CHECK_STATUS(spritegif_decoder_next(decoder, NULL), SPRITEGIF_INVALID_ARGUMENT);
    CHECK_STATUS(spritegif_decoder_next(decoder, &frame), SPRITEGIF_END);
    spritegif_decoder_close(decoder);
    CHECK_STATUS(spritegif_encode(SPRITEGIF_CL2, NULL, 0, &encoded, &encoded_size, NULL), SPRITEGIF_OK);
    CHECK(encoded != NULL);
    CHECK_STATUS(spritegif_decoder_open(encoded, encoded_size, SPRITEGIF_CL2, NULL, 0, &decoder), SPRITEGIF_OK);
    CHECK_STATUS(spritegif_decoder_next(decoder, &frame), SPRITEGIF_END);
    spritegif_decoder_close(decoder);
    spritegif_free(encoded);
    spritegif_decoder_close(NULL);
    spritegif_free(NULL);
    CHECK(strcmp(spritegif_error_text(SPRITEGIF_NO_SEGS), "no segs") == 0);
    CHECK(strcmp(spritegif_error_text((spritegif_status)99), "unknown status") == 0);
    CHECK(strcmp(spritegif_version(), SPRITEGIF_EXPECTED_VERSION) == 0);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: capi_tests SAMPLES_DIRECTORY\n");
        return 2;
    }
    decodes_hand_made_cel_frame();
    takes_given_widths();
    reports_failures_with_their_values();
    decodes_and_encodes_the_samples(argv[1]);
    encodes_and_decodes_each_layout();
    refuses_frames_it_cannot_encode();
    refuses_invalid_arguments();
    if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}
