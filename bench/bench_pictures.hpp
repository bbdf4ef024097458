#pragma once

// The frames of the benchmarks, drawn alike for every layout and size.

#include "core/sprite_writer.hpp"

namespace bench_pictures {

// An ellipse filling most of the frame on a transparent ground, its centre moving with the frame
// number; inside it a texture of flat patches (fill runs in CL2) and noise (literal runs), with a
// few holes, so that runs of every kind and length occur.
spritegif::Picture blob(int width, int height, int frame);

}  // namespace bench_pictures
