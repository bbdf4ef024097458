/* spritegif: decoding and encoding of paletted, run-length-encoded sprite files (the cel, cow
 * and cl2 layouts) from C.
 *
 * The library works on bytes in memory: it opens no file, starts no thread and writes no
 * message. Every call returns a status; a failure's values (which frame, which width) come from
 * spritegif_last_error or, for an encode, from the spritegif_error it is given. No input bytes
 * make it crash or abort: damaged data come back as a status.
 *
 *     spritegif_decoder* decoder;
 *     spritegif_frame frame;
 *     spritegif_status status = spritegif_decoder_open(bytes, size, SPRITEGIF_COW, NULL, 0, &decoder);
 *     while (status == SPRITEGIF_OK && (status = spritegif_decoder_next(decoder, &frame)) == SPRITEGIF_OK)
 *         printf("group %d frame %d: %u x %u\n", frame.group, frame.index, frame.width, frame.height);
 *     if (status != SPRITEGIF_END) puts(spritegif_error_text(status));
 *     spritegif_decoder_close(decoder);
 *
 * A pixel is a palette index; index 0 is transparent (the runs that skip places). Frames are
 * given and taken top row first, each row left to right.
 *
 * Link with -lspritegif (pkg-config spritegif), or in CMake find_package(spritegif) and the
 * target spritegif::spritegif. A program that links the static library on Windows defines
 * SPRITEGIF_STATIC before it includes this header (the CMake target and pkg-config --static
 * do so).
 */
#ifndef SPRITEGIF_H
#define SPRITEGIF_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(SPRITEGIF_STATIC)
#  ifdef SPRITEGIF_BUILDING_DLL
#    define SPRITEGIF_API __declspec(dllexport)
#  else
#    define SPRITEGIF_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define SPRITEGIF_API __attribute__((visibility("default")))
#else
#  define SPRITEGIF_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The three layouts of a sprite file. */
typedef enum spritegif_layout {
    SPRITEGIF_CEL = 0, /* one frame directory at the start of the file */
    SPRITEGIF_COW = 1, /* a chain of groups of CEL frames behind a 32-byte header */
    SPRITEGIF_CL2 = 2  /* group directories one behind the other behind a 32-byte header, CL2 frames */
} spritegif_layout;

/* What a call gives back. The values stay as they are in every later version. */
typedef enum spritegif_status {
    SPRITEGIF_OK = 0,
    SPRITEGIF_END = 1,                /* spritegif_decoder_next: the file holds no more frames */
    SPRITEGIF_INVALID_ARGUMENT = 2,   /* a null pointer, an unknown layout, groups out of order */
    SPRITEGIF_OUT_OF_MEMORY = 3,
    /* Damaged sprite data. */
    SPRITEGIF_NO_SEGS = 4,            /* a frame of no runs */
    SPRITEGIF_NO_BREAKS = 5,          /* a cel frame whose runs show no row's end */
    SPRITEGIF_NO_WIDTH = 6,           /* a cel frame whose row ends give no width */
    SPRITEGIF_NO_WIDTHS = 7,          /* a cl2 frame of no width from 5 that divides its length */
    SPRITEGIF_FRAME_TOO_BIG = 8,      /* a frame of more places or runs than limit */
    SPRITEGIF_BAD_COUNT = 9,          /* a cl2 group directory that reaches past the end of the file */
    /* A given width that the frame cannot take. */
    SPRITEGIF_WIDTH_ZERO = 10,        /* the width given is 0 */
    SPRITEGIF_WIDTH_OVER_LENGTH = 11, /* the width given is over the frame's length */
    /* Encoding. */
    SPRITEGIF_BAD_FRAME = 12,         /* a frame of no width or no height, or of more places than limit */
    SPRITEGIF_NOT_READ_BACK = 13,     /* the file made would not be read back as the frames given */
    SPRITEGIF_INTERNAL_ERROR = 14     /* a failure of the library's own */
} spritegif_status;

/* A frame. spritegif_decoder_next fills it; spritegif_encode reads an array of them. */
typedef struct spritegif_frame {
    int32_t group;          /* the group (animation) it belongs to; 0 in a cel file */
    int32_t index;          /* its number within the group, from 0 (encoding ignores it) */
    uint32_t width;
    uint32_t height;        /* 0 for a cl2 frame shorter than its group's width, whose indices
                               may then be null */
    uint32_t length;        /* places decoded, of which a partial top row is not part of the
                               picture: width * height <= length (encoding ignores it) */
    const uint8_t* indices; /* width * height palette indices, top row first */
} spritegif_frame;

/* A failure's values. A value that does not apply to the failure is -1 (group, frame) or 0. */
typedef struct spritegif_error {
    spritegif_status status; /* SPRITEGIF_OK when nothing failed */
    int32_t group;           /* the group where it failed */
    int32_t frame;           /* the frame of that group where it failed */
    uint32_t width;          /* the width given, or the one read back */
    uint32_t length;         /* the frame's length in places */
    uint32_t limit;          /* the bound that was passed: the most places a frame holds */
} spritegif_error;

typedef struct spritegif_decoder spritegif_decoder;

/* The library's version, "MAJOR.MINOR.PATCH". */
SPRITEGIF_API const char* spritegif_version(void);

/* The words of a status, such as "no segs" or "frame too big"; never null, also for a value that
 * is no status. */
SPRITEGIF_API const char* spritegif_error_text(spritegif_status status);

/* Opens a decoder on the size bytes at bytes, a sprite file of the given layout. The bytes are
 * not copied: they must stay as they are until the decoder is closed.
 *
 * given_widths, when given_width_count is not 0, takes the place of the inferred widths: group g
 * takes given_widths[g], the last one repeating (the frames of a cel file all take the first);
 * the height is the length divided by the width. The widths are copied.
 *
 * On SPRITEGIF_OK *out is the decoder, to be closed with spritegif_decoder_close; on a failure
 * (SPRITEGIF_INVALID_ARGUMENT, SPRITEGIF_OUT_OF_MEMORY) *out is null, where out is not null.
 * Nothing is decoded yet: damaged data show in spritegif_decoder_next. */
SPRITEGIF_API spritegif_status spritegif_decoder_open(const uint8_t* bytes, size_t size, spritegif_layout layout,
                                                      const uint32_t* given_widths, size_t given_width_count,
                                                      spritegif_decoder** out);

/* Decodes the next frame, in file order, group after group, and fills *frame. Its indices stay
 * valid until the next call on the decoder or its close.
 *
 * SPRITEGIF_OK: *frame is the next frame. SPRITEGIF_END: there are no more. Any other status:
 * the frame could not be decoded; spritegif_last_error says where and why. After SPRITEGIF_END
 * or a failure every further call gives the same status again. The frames before a failure are
 * all given first, as a conversion writes every frame before the damaged one. */
SPRITEGIF_API spritegif_status spritegif_decoder_next(spritegif_decoder* decoder, spritegif_frame* frame);

/* The failure that the decoder's last call ended with: its status (SPRITEGIF_OK and
 * SPRITEGIF_END are no failures, and have group and frame -1) and its values. A null decoder
 * gives SPRITEGIF_INVALID_ARGUMENT. */
SPRITEGIF_API spritegif_error spritegif_last_error(const spritegif_decoder* decoder);

/* Closes the decoder and releases everything it holds. A null decoder is ignored. */
SPRITEGIF_API void spritegif_decoder_close(spritegif_decoder* decoder);

/* Encodes frame_count frames into a sprite file of the given layout, the way a sprite tool
 * writes them, and checks that the file is read back (with inferred widths) as the frames given.
 *
 * Frames come in file order: each frame's group is the group of the one before or higher, from
 * 0 to 1048575. A group number that is skipped is a group of no frames (a cel file has group 0
 * alone). Every frame has a width and a height of 1 or more, width * height at most 1048576, and
 * the frames of a cl2 group are read at the width of its first.
 *
 * On SPRITEGIF_OK *bytes points to the file, *size bytes, allocated by the library and released
 * with spritegif_free (never with free: a library may have a heap of its own). On a failure
 * *bytes is null and *size 0, and error, where not null, gets the failure's values: the group
 * and frame of the frame refused, or of the first frame (or group, frame -1) that would be read
 * back otherwise; for one read back at another size, the width and length it would have. */
SPRITEGIF_API spritegif_status spritegif_encode(spritegif_layout layout, const spritegif_frame* frames,
                                                size_t frame_count, uint8_t** bytes, size_t* size,
                                                spritegif_error* error);

/* Releases what spritegif_encode allocated. A null pointer is ignored. */
SPRITEGIF_API void spritegif_free(void* bytes);

#ifdef __cplusplus
}
#endif

#endif
