#pragma once

// The sprite sheet (-s): every frame of the image kept as the walk decodes it, then packed into
// one paletted PNG (plan_sheet, draw_sheet) with its atlas (write_atlas), both under the plan's
// names. The sheet is one output of the whole image: a frame that fails, or a frame of no rows,
// ends the conversion before anything is written, and a file of no frames writes nothing. Each
// file is written whole (write_output_file); the atlas is written after the sheet it names.

#include <cstdint>
#include <string>

#include "core/palette.hpp"
#include "core/sheet.hpp"
#include "core/sprite_stream.hpp"
#include "core/walk.hpp"
#include "output/input_files.hpp"
#include "output/output_plan.hpp"
#include "output/report_lines.hpp"

namespace spritegif {

struct SheetSettings {
    const OutputPlan& plan;   // of mode sheet
    std::string stem;         // the image's stem: tags are named after it as -a names animations
    SheetOptions options;
    std::int32_t delay;       // hundredths of a second, in the atlas as milliseconds
    ReportLines& report;
    const InputFiles& inputs;
};

void convert_to_sheet(Layout layout, SpriteStream& stream, FrameBuffers& buffers, const Palette& palette,
                      const SheetSettings& settings, GivenWidths given_widths = {});

}  // namespace spritegif
