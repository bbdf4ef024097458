/* Prints the frames of a sprite file through libspritegif, one line each:
 *
 *     decode_frames cow hero.cow
 *     group 0 frame 0: 24 x 20
 *     group 1 frame 0: 16 x 16
 *
 * A damaged file gives its failure, the group and frame where it came, and status 1. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <spritegif.h>

static int layout_of(const char* name, spritegif_layout* layout) {
    if (strcmp(name, "cel") == 0) *layout = SPRITEGIF_CEL;
    else if (strcmp(name, "cow") == 0) *layout = SPRITEGIF_COW;
    else if (strcmp(name, "cl2") == 0) *layout = SPRITEGIF_CL2;
    else return 0;
    return 1;
}

/* Reads the whole file into *bytes (free it), its size into *size; 0 when it cannot be read. */
static int read_file(const char* path, unsigned char** bytes, size_t* size) {
    FILE* file = fopen(path, "rb");
    size_t capacity = 0;
    *bytes = NULL;
    *size = 0;
    if (file == NULL) return 0;
    for (;;) {
        if (*size == capacity) {
            unsigned char* larger = realloc(*bytes, capacity = capacity == 0 ? 65536 : capacity * 2);
            if (larger == NULL) break;
            *bytes = larger;
        }
        const size_t got = fread(*bytes + *size, 1, capacity - *size, file);
        if (got == 0) break;
        *size += got;
    }
    const int read = !ferror(file) && feof(file);
    fclose(file);
    return read;
}

int main(int argc, char** argv) {
    spritegif_layout layout;
    spritegif_decoder* decoder = NULL;
    spritegif_frame frame;
    spritegif_status status;
    unsigned char* bytes;
    size_t size;
    if (argc != 3 || !layout_of(argv[1], &layout)) {
        fprintf(stderr, "usage: decode_frames cel|cow|cl2 FILE\n");
        return 2;
    }
    if (!read_file(argv[2], &bytes, &size)) {
        free(bytes);
        fprintf(stderr, "can't read %s\n", argv[2]);
        return 1;
    }
    status = spritegif_decoder_open(bytes, size, layout, NULL, 0, &decoder);
    while (status == SPRITEGIF_OK && (status = spritegif_decoder_next(decoder, &frame)) == SPRITEGIF_OK)
        printf("group %d frame %d: %u x %u\n", (int)frame.group, (int)frame.index, (unsigned)frame.width,
               (unsigned)frame.height);
    if (status != SPRITEGIF_END) {
        const spritegif_error error = spritegif_last_error(decoder);
        if (decoder != NULL && error.frame >= 0)
            fprintf(stderr, "%s: group %d frame %d: %s\n", argv[2], (int)error.group, (int)error.frame,
                    spritegif_error_text(status));
        else
            fprintf(stderr, "%s: %s\n", argv[2], spritegif_error_text(status));
    }
    spritegif_decoder_close(decoder);
    free(bytes);
    return status == SPRITEGIF_END ? 0 : 1;
}
