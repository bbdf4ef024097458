#pragma once

// The frames of the benchmarks, drawn alike for every layout and size.

#include <vector>

#include "core/sprite_writer.hpp"

namespace bench_pictures {

// An ellipse filling most of the frame on a transparent ground, its centre moving with the frame
// number; inside it a texture of flat patches (fill runs in CL2) and noise (literal runs), with a
// few holes, so that runs of every kind and length occur.
spritegif::Picture blob(int width, int height, int frame);

// The frames of the bench files (make_bench_sprites), sizes from 32 x 32 to 640 x 480: those of
// bench.cel, in one directory, the sizes taking turns, and the 28 groups of 8 frames of
// bench.cow and bench.cl2, each group of one size.
std::vector<spritegif::Picture> single_directory_frames();
std::vector<std::vector<spritegif::Picture>> groups_of_one_size();

}  // namespace bench_pictures
