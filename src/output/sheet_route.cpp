/*
 * Turns a sprite stream into a sheet image and its atlas text. The walk pushes decoded frames into
 * a sink that holds them in memory, since the layout can be planned only once every size is known.
 * The plan then drives the drawing, the atlas entries and the size warning. Both outputs are
 * complete in memory before the first write.
 */
#include "output/sheet_route.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/frame.hpp"
#include "fatal/fatal.hpp"
#include "fatal/walk_or_fail.hpp"
#include "formats/atlas.hpp"
#include "formats/png_file.hpp"
#include "output/file_names.hpp"
#include "output/named_outputs.hpp"

namespace spritegif {

namespace {

// Keeps every frame, top row first, one list per animation: a cel file's frames are one, a
// grouped file has one per group, groups of no frames included.
class KeptFrames : public FrameSink {
public:
    explicit KeptFrames(ReportLines& report) : report_(report) {}

    // Runs before the group's first frame, because frame() adds to the last list. A group without
    // frames leaves an empty list, which keeps later group numbers in step.
    WalkStep begin_group(std::int32_t, std::int32_t) override {
        animations.emplace_back();
        return WalkStep::go_on;
    }
    WalkStep frame(std::int32_t, std::int32_t, const DecodedFrame& frame) override {
        // Reported before the check, so a frame refused for having no rows still has its line.
        report_.report_frame(frame.length, frame.width, frame.height);
        if (!png_frame_has_rows(frame.width, frame.height)) fail("frame has no rows\n");
        animations.back().push_back(picture_of(frame));
        report_.frame_written();
        return WalkStep::go_on;
    }

    std::vector<std::vector<Picture>> animations;

private:
    ReportLines& report_;
};

std::vector<std::uint8_t> atlas_bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

void convert_to_sheet(Layout layout, SpriteStream& stream, FrameBuffers& buffers, const Palette& palette,
                      const SheetSettings& settings, GivenWidths given_widths) {
    KeptFrames kept{settings.report};
    walk_or_fail(layout, stream, buffers, kept, given_widths);
    // Looks inside the lists: three empty groups give three lists but no frame.
    const bool any_frame = std::any_of(kept.animations.begin(), kept.animations.end(),
                                       [](const std::vector<Picture>& frames) { return !frames.empty(); });
    if (!any_frame) return;

    const std::optional<SheetLayout> planned = plan_sheet(kept.animations, settings.options);
    if (!planned) fail("sheet too tall for a PNG\n");
    // Only a warning, and a side exactly at the limit passes without one.
    if (planned->width > sheet_texture_limit || planned->height > sheet_texture_limit)
        settings.report.message("sheet is " + std::to_string(planned->width) + " x " + std::to_string(planned->height) +
                                ": many engines load no texture over " + std::to_string(sheet_texture_limit) +
                                " pixels a side\n");
    std::vector<std::uint8_t> raster = draw_sheet(*planned, kept.animations);
    // The drawing was the last use of the pictures, so they are released before compression needs
    // memory.
    kept.animations.clear();
    std::vector<std::uint8_t> png;
    {
        PngCompressor compressor;
        append_still_png(png, palette, raster, planned->width, planned->height, compressor, RowOrder::top_first);
    }
    raster = {};

    AtlasSource source{.layout = layout, .image = settings.stem + ".png", .names = {}, .delay = settings.delay};
    // Names follow the plan's group order, numbered from 0; a cel file uses the bare stem.
    for (std::size_t group = 0; group < planned->animations.size(); ++group)
        source.names.push_back(layout == Layout::cel ? settings.stem
                                                     : numbered_name(settings.stem, static_cast<std::int32_t>(group)));
    const std::string atlas = write_atlas(*planned, source);
    write_output_file(settings.plan.sheet_file(), png, settings.inputs);
    write_output_file(settings.plan.atlas_file(), atlas_bytes(atlas), settings.inputs);
}

}  // namespace spritegif
