#pragma once

// What may stand at the output's name: the check that keeps a forgotten output name from
// replacing the first image, while a sprite file is replaced, whatever its first bytes.

#include <string>

namespace spritegif {

// Whether the regular file at path, if there is one, is an image that the output must not
// replace: its header is that of a common image format (see image_headers.hpp), and spritegif's
// walk does not read it as a sprite file of the type ("cel", "cow" or "cl2").
bool output_is_an_image(const std::string& path, const std::string& type);

}  // namespace spritegif
