#pragma once

#include "driver/options.hpp"

namespace spritegif {

// With -r, every folder among the images is replaced by the sprite files in it and in the
// folders below it: files whose names end in .cel, .cow or .cl2 in any case, each folder's
// entries in the byte order of their names, a folder's files where the folder stands. Links met
// on the way are not followed (a folder named is, links and all). output_subfolders gets each
// image's folder under the folder it was found in. A folder that cannot be read fails
// (ConversionFailed) with its line, and so does a run whose folders hold no sprite file and
// that has no other image. Without -r the options stay as they are.
Options with_folders_walked(Options options);

}  // namespace spritegif
