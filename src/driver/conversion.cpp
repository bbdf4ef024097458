#include "driver/conversion.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/failure_lines.hpp"
#include "driver/image_folders.hpp"
#include "fatal/fatal.hpp"
#include "fatal/walk_or_fail.hpp"
#include "formats/gif_file.hpp"
#include "formats/gif_format.hpp"
#include "formats/png_format.hpp"
#include "output/converter_route.hpp"
#include "output/file_names.hpp"
#include "output/frame_export.hpp"
#include "output/frame_listing.hpp"
#include "output/in_process_route.hpp"
#include "output/input_files.hpp"
#include "output/ordered_encoding.hpp"
#include "output/output_clashes.hpp"
#include "output/output_failure.hpp"
#include "output/output_plan.hpp"
#include "output/report_lines.hpp"
#include "output/sheet_route.hpp"
#include "platform/platform.hpp"
#include "fatal/palette_file.hpp"
#include "core/image_headers.hpp"
#include "core/layout_detection.hpp"
#include "core/sprite_stream.hpp"
#include "core/walk.hpp"

namespace spritegif {

namespace {

std::optional<Layout> layout_named(std::string_view word) {
    if (word == "cel") return Layout::cel;
    if (word == "cow") return Layout::cow;
    if (word == "cl2") return Layout::cl2;
    return std::nullopt;
}

// The layout of the form with options' run: the one given for every image, or, where none is
// given ("auto"), each image's own, found from its bytes.
struct RunLayout {
    std::optional<Layout> given;
    Layout of(ByteSource& bytes, const std::string& image) const { return given ? *given : detect_layout(bytes, image); }
};

RunLayout run_layout(const std::string& word) {
    if (word == "auto") return {};
    const std::optional<Layout> layout = layout_named(word);
    if (!layout) fail("unknown type %s\n", word.c_str());
    return {layout};
}

// A line that names the image whether or not the run's lines start with its name: the image's
// name and ": " before it when the run has one image alone.
std::string naming_image(const Options& options, const std::string& image, const std::string& line) {
    return options.images.size() > 1 ? line : image + ": " + line;
}

// An image open for the walk: the file, and the stream that reads it.
struct OpenImage {
    explicit OpenImage(std::unique_ptr<FileSource> opened) : file(std::move(opened)), stream(*file) {}
    std::unique_ptr<FileSource> file;
    SpriteStream stream;
};

// The walk seeks all over the sprite file and takes its size, so it must be a regular file.
std::unique_ptr<OpenImage> open_image(const std::string& path, MessageDetail detail, InputFiles* inputs) {
    auto opened = FileSource::open_regular(path);
    if (!opened) {
        if (detail == MessageDetail::plain) fail("can't open image\n");
        fail("can't open image %s: %s\n", path.c_str(), opened.reason().c_str());
    }
    if (inputs != nullptr) inputs->protect((*opened)->identity());
    return std::make_unique<OpenImage>(std::move(*opened));
}

LoadedPalette load_input_palette(const std::string& path, MessageDetail detail, InputFiles& inputs,
                                 PaletteKinds kinds = PaletteKinds::raw) {
    LoadedPalette palette = load_palette(path, detail, kinds);
    inputs.protect(palette.file);
    return palette;
}

// An image of a common format given in the sprite file's place would be read as frames of
// nonsense, or fail with a line about damaged data.
void refuse_image_file(FileSource& file, const std::string& image) {
    std::vector<std::uint8_t> first_bytes(image_header_size);
    first_bytes.resize(file.read_at(0, first_bytes));
    const std::optional<std::string_view> format = image_format_of(first_bytes, file.size());
    if (format)
        fail("%s is %s %.*s image, not a sprite file (spritegif-encode makes sprite files from images)\n",
             image.c_str(), *format == "ICO" ? "an" : "a", static_cast<int>(format->size()), format->data());
}

// Counts the frames that the directories give.
struct FrameCount final : FrameSink {
    std::int64_t frames = 0;
    WalkStep begin_group(std::int32_t, std::int32_t frame_count) override {
        frames += std::max(frame_count, 0);
        return WalkStep::go_on;
    }
    WalkStep frame(std::int32_t, std::int32_t, const DecodedFrame&) override { return WalkStep::go_on; }
};

// A file whose directories give no frame at all converts to nothing, most likely as it is of
// another layout; a directory that fails is left to the walk, which says so.
bool has_no_frames(Layout layout, FileSource& file) {
    const auto stream = std::make_unique<SpriteStream>(file);
    FrameCount count;
    try {
        walk_directories(layout, *stream, count);
    } catch (const DecodeFailure&) {
        return false;
    }
    return count.frames == 0;
}

void refuse_no_frames(const Options& options, const std::string& image, Layout layout, FileSource& file) {
    if (has_no_frames(layout, file))
        fail("%s",
             naming_image(options, image, "no frames (is it a " + std::string{layout_word(layout)} + " file?)\n").c_str());
}

// The widths of -w, as wide as a GIF can be: the frames of every route are taken at widths that
// the in-process GIFs hold.
GivenWidths given_widths(const Options& options) {
    return {options.widths, static_cast<std::uint32_t>(gif_max_dimension)};
}

// Runs a walk into the outputs, an output's failure made into the form's line.
template <typename Walk>
void walk_into_outputs(MessageDetail detail, Walk&& walk) {
    try {
        walk();
    } catch (const OutputFailure& failure) {
        throw ConversionFailed{output_failure_line(failure, detail)};
    }
}

// -o's folder, and under -r the folders in it, are made with their parents where missing.
void make_output_folder(const std::string& folder) {
    const SystemResult<Done> made = make_folders(folder);
    if (!made) fail("can't use output folder %s: %s\n", folder.c_str(), made.reason().c_str());
}

// The folder that image k's outputs go into: -o's, or under -r the folder in it that stands
// where the image stands under the folder it was found in; none without -o.
std::optional<std::string> output_folder_of(const Options& options, std::size_t k) {
    if (!options.output_directory) return std::nullopt;
    if (k >= options.output_subfolders.size() || options.output_subfolders[k].empty()) return options.output_directory;
    std::string folder = *options.output_directory;
    if (!folder.empty() && path_separators().find(folder.back()) == std::string_view::npos) folder += '/';
    return folder + options.output_subfolders[k];
}

// Where image k's outputs go and how its script names them: beside the image, named as
// today's names are, or in its output folder, named as seen from there.
OutputNames output_names_of(const Options& options, std::size_t k) {
    const std::string& image = options.images[k];
    const std::optional<std::string> folder = output_folder_of(options, k);
    if (!folder) {
        const std::string base = output_base_name(image, std::nullopt);
        return {base, base};
    }
    return {output_base_name(image, *folder), image_stem(image)};
}

OutputMode output_mode_of(const Options& options) {
    if (options.sheet) return OutputMode::sheet;
    return options.animate ? OutputMode::animations : OutputMode::frame_files;
}

// The format of -f, its animations placed and timed as --anchor and --delay say.
std::unique_ptr<ImageFormat> format_of(const Options& options) {
    const AnimationOptions animation{.anchor = options.anchor, .delay = options.delay};
    if (options.format == OutputFormat::png) return std::make_unique<PngFormat>(animation);
    return std::make_unique<GifFormat>(animation);
}

// The plan of an image's outputs: names in the format's extension, and the merge script, which
// merges GIFs, of GIF frame files only.
OutputPlan output_plan_of(const Options& options, Layout layout, std::size_t k, const ImageFormat& format) {
    const ScriptPlan script{.written = options.format == OutputFormat::gif, .delay = options.delay};
    return {output_names_of(options, k), layout, output_mode_of(options), format.extension(), script};
}

// Refuses, before anything is written, a run in which two images would write one output name.
void refuse_output_clashes(RunLayout layout, const Options& options, FrameBuffers& buffers) {
    std::vector<OutputPlace> places;
    for (std::size_t k = 0; k < options.images.size(); ++k) {
        // The folder part of the outputs' names, then the stem.
        const std::string base = output_names_of(options, k).path;
        const std::string stem = image_stem(options.images[k]);
        places.push_back(output_place(std::string_view{base}.substr(0, base.size() - stem.size()), stem));
    }
    OutputShapes shapes;
    shapes.shape = [&](std::size_t k) {
        const auto opened = FileSource::open_regular(options.images[k]);
        if (!opened) return OutputShape{};
        SpriteStream stream{**opened};
        return output_shape(layout.of(**opened, options.images[k]), stream, buffers, given_widths(options));
    };
    shapes.bound = [&](std::size_t k) -> std::optional<OutputShape> {
        const auto opened = FileSource::open_regular(options.images[k]);
        if (!opened) return OutputShape{};
        SpriteStream stream{**opened};
        return output_bound(layout.of(**opened, options.images[k]), stream);
    };
    const auto clash = first_output_clash(places, shapes, output_mode_of(options));
    if (clash)
        fail("%s and %s would write outputs of one name\n", options.images[clash->first].c_str(),
             options.images[clash->second].c_str());
}

SheetSettings sheet_settings(const Options& options, const std::string& image, const OutputPlan& plan, ReportLines& report,
                             const InputFiles& inputs) {
    SheetOptions packing;
    if (options.padding) packing.padding = static_cast<std::int32_t>(*options.padding);
    packing.trim = options.trim;
    return {plan, image_stem(image), packing, options.delay, report, inputs};
}

// What a run makes its images with: the format of -f, and with -i or -a the pool that encodes
// their frames.
struct RunFormat {
    const ImageFormat& format;
    EncodingPool* pool = nullptr;
};

// Whether the run writes its frames or animations itself, -s aside.
bool encodes_in_process(const Options& options) { return options.in_process && !options.sheet; }

std::filesystem::path utf8_path(const std::string& name) {
    return std::filesystem::path{std::u8string{name.begin(), name.end()}};
}

// --no-clobber: the first output of the image that is there already, by the names that the
// conversion would create; the directories' bound is tried first, as what they name covers
// every name that the walk reaches.
std::optional<std::string> existing_output(const OutputPlan& plan, Layout layout, FileSource& file,
                                           FrameBuffers& buffers, const Options& options) {
    const auto first_existing = [](const std::vector<std::string>& names) -> std::optional<std::string> {
        for (const std::string& name : names) {
            std::error_code error;
            // A link that leads nowhere counts: a file would be made where it leads. A name that
            // cannot be looked at is left to the writing, which says why.
            const std::filesystem::file_type type = std::filesystem::symlink_status(utf8_path(name), error).type();
            if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none) return name;
        }
        return std::nullopt;
    };
    const auto stream = std::make_unique<SpriteStream>(file);
    const std::optional<OutputShape> bound = output_bound(layout, *stream);
    if (bound && !first_existing(plan.names_created(*bound))) return std::nullopt;
    return first_existing(plan.names_created(output_shape(layout, *stream, buffers, given_widths(options))));
}

// Image k of the form with options, converted as it would be alone, its frames encoded by the
// run's pool with -i or -a; false when it failed, its line written.
bool convert_image(const Options& options, RunLayout run_layout, std::size_t k, const Palette& palette,
                   InputFiles& inputs, FrameBuffers& buffers, ReportLines& report, const RunFormat& run) {
    const std::string& image = options.images[k];
    report.begin_image(image);
    bool converted = true;
    try {
        const std::unique_ptr<OpenImage> opened = open_image(image, MessageDetail::reasons, &inputs);
        refuse_image_file(*opened->file, image);
        const Layout layout = run_layout.of(*opened->file, image);
        if (!run_layout.given) report.report_line(naming_image(options, image, std::string{layout_word(layout)} + "\n"));
        refuse_no_frames(options, image, layout, *opened->file);
        const OutputPlan plan = output_plan_of(options, layout, k, run.format);
        if (options.no_clobber) {
            const std::optional<std::string> existing = existing_output(plan, layout, *opened->file, buffers, options);
            if (existing)
                fail("%s", naming_image(options, image, "skipped, " + *existing + " exists (--no-clobber)\n").c_str());
        }
        walk_into_outputs(MessageDetail::reasons, [&] {
            if (options.sheet) {
                convert_to_sheet(layout, opened->stream, buffers, palette, sheet_settings(options, image, plan, report, inputs),
                                 given_widths(options));
            } else if (options.in_process) {
                convert_in_process(layout, opened->stream, buffers, palette, {plan, run.format, report, inputs, *run.pool},
                                   given_widths(options));
            } else {
                ConverterRoute route{plan, palette, report, inputs};
                walk_or_fail(layout, opened->stream, buffers, route, given_widths(options), PastTheEnd::fails);
            }
        });
    } catch (const ConversionFailed& failure) {
        report.message(failure.line);
        converted = false;
    }
    report.end_image();
    return converted;
}

// Every thread but the main one may have a child or a file in progress.
static_assert(most_encoding_threads < most_output_threads);

// The images one after the other, on this thread.
bool convert_one_after_another(const Options& options, RunLayout layout, const Palette& palette, InputFiles& inputs,
                               FrameBuffers& buffers, ReportLines& report, const RunFormat& run) {
    bool converted = true;
    for (std::size_t k = 0; k < options.images.size(); ++k)
        converted = convert_image(options, layout, k, palette, inputs, buffers, report, run) && converted;
    return converted;
}

// The threads of a run, waited for when it ends.
struct JoinedThreads {
    std::vector<std::thread> threads;
    ~JoinedThreads() {
        for (std::thread& thread : threads) thread.join();
    }
};

// Up to `workers` images at once, each on a thread of its own with its own frame buffers, and
// its frames encoded there. Their lines are held and written here, image after image in the
// order given, each as soon as it and every image before it are done; what reaches standard
// error is what one image after the other writes. Where the system gives no thread, this one
// converts them. False when any image failed.
bool convert_at_once(const Options& options, RunLayout layout, const Palette& palette, InputFiles& inputs,
                     FrameBuffers& buffers, ReportLines& report, const RunFormat& run, std::uint32_t workers) {
    struct Image {
        HeldLines lines;
        bool done = false;
        bool converted = false;
    };
    std::vector<Image> images(options.images.size());
    std::mutex mutex;
    std::condition_variable image_done;
    std::size_t next_image = 0;  // the first one that no thread has taken
    const ReportLines::Settings held_settings{
        .report_frames = !options.quiet, .image_count = images.size(), .warnings = true};
    const auto work = [&] {
        const std::unique_ptr<FrameBuffers> own_buffers = FrameBuffers::allocate();
        for (;;) {
            std::size_t k = 0;
            {
                const std::lock_guard lock(mutex);
                if (next_image == images.size()) return;
                k = next_image++;
            }
            ReportLines held{held_settings, images[k].lines};
            const bool converted = convert_image(options, layout, k, palette, inputs, *own_buffers, held, run);
            {
                const std::lock_guard lock(mutex);
                images[k].done = true;
                images[k].converted = converted;
            }
            image_done.notify_one();
        }
    };

    JoinedThreads joined;
    InterruptsOnlyWhileWaiting waiting;
    // A reader of standard error that stalls must not keep an interrupt waiting.
    struct WaitingReport {
        ReportLines& report;
        ~WaitingReport() { report.set_waiting(nullptr); }
    } waiting_report{report};
    report.set_waiting(&waiting);
    for (std::uint32_t k = 0; k < workers; ++k) {
        try {
            joined.threads.push_back(start_thread_without_interrupts(work));
        } catch (const std::system_error&) {
            break;
        }
    }
    if (joined.threads.empty()) return convert_one_after_another(options, layout, palette, inputs, buffers, report, run);
    bool converted = true;
    for (std::size_t k = 0; k < images.size(); ++k) {
        HeldLines lines;
        {
            std::unique_lock lock(mutex);
            waiting.wait(image_done, lock, [&] { return images[k].done; });
            lines = std::move(images[k].lines);
            converted = images[k].converted && converted;
        }
        report.begin_image(options.images[k]);
        report.write_held(lines);
        report.end_image();
    }
    return converted;
}

// -i and -a on a pool of two threads or more: the images in order, and the frames of all of
// them encoded by every thread that waits. Where there are threads enough for two an image, each
// image has one walking it while another makes its outputs; otherwise as many images as threads
// are converted at once, each walked and written on one thread, as convert_at_once converts
// them (an image whose output stalls then holds no other back). The lines are held and written
// here as convert_at_once writes them; an image alone writes its own, on the thread of its
// outputs. False when any image failed.
bool convert_on_pool(const Options& options, RunLayout run_layout, const Palette& palette, InputFiles& inputs,
                     ReportLines& report, const ImageFormat& format, EncodingPool& pool) {
    struct Image {
        HeldLines lines;
        std::unique_ptr<ReportLines> held;
        std::unique_ptr<InProcessImage> conversion;  // walked and written on two threads
        int jobs_left = 0;
        bool converted = true;
        bool done = false;
    };
    const std::size_t count = options.images.size();
    const bool several = count > 1;
    std::vector<Image> images(count);
    std::vector<std::unique_ptr<FrameBuffers>> free_buffers;
    std::mutex mutex;
    std::condition_variable image_done;
    std::size_t next_image = 0;  // the first one not started
    const ReportLines::Settings held_settings{.report_frames = !options.quiet, .image_count = count, .warnings = true};
    // An image split in two needs its plan before it is opened: its layout given, and no
    // output to look for first.
    const bool split = 2 * count <= pool.threads() && run_layout.given && !options.no_clobber;

    // Frame buffers go from image to image, one for each image being walked.
    const auto take_buffers = [&] {
        {
            const std::lock_guard lock(mutex);
            if (!free_buffers.empty()) {
                std::unique_ptr<FrameBuffers> buffers = std::move(free_buffers.back());
                free_buffers.pop_back();
                return buffers;
            }
        }
        return FrameBuffers::allocate();
    };
    const auto give_back_buffers = [&](std::unique_ptr<FrameBuffers> buffers) {
        const std::lock_guard lock(mutex);
        free_buffers.push_back(std::move(buffers));
    };
    const auto convert_whole = [&](std::size_t k) {
        Image& image = images[k];
        std::unique_ptr<FrameBuffers> buffers = take_buffers();
        image.converted = convert_image(options, run_layout, k, palette, inputs, *buffers,
                                        several ? *image.held : report, {format, &pool});
        image.held.reset();
        give_back_buffers(std::move(buffers));
    };
    const auto walk = [&](std::size_t k) {
        std::unique_ptr<FrameBuffers> buffers = take_buffers();
        InProcessImage& conversion = *images[k].conversion;
        try {
            const std::string& name = options.images[k];
            const std::unique_ptr<OpenImage> opened = open_image(name, MessageDetail::reasons, &inputs);
            refuse_image_file(*opened->file, name);
            refuse_no_frames(options, name, *run_layout.given, *opened->file);
            conversion.walk(*run_layout.given, opened->stream, *buffers, given_widths(options));
        } catch (const ConversionFailed&) {
            conversion.fail_before_walk(std::current_exception());
        }
        give_back_buffers(std::move(buffers));
    };
    const auto make_outputs = [&](std::size_t k) {
        Image& image = images[k];
        ReportLines& lines = several ? *image.held : report;
        lines.begin_image(options.images[k]);
        try {
            walk_into_outputs(MessageDetail::reasons, [&] { image.conversion->make_outputs(); });
        } catch (const ConversionFailed& failure) {
            lines.message(failure.line);
            image.converted = false;
        }
        lines.end_image();
        image.held.reset();
    };
    // Under the lock.
    std::function<void()> start_next;
    // The last of an image's two jobs ends its conversion (whose encoding is the pool's) before
    // the image counts as done, and starts the next image.
    const auto end_job = [&](std::size_t k) {
        std::unique_ptr<InProcessImage> ended;
        {
            const std::lock_guard lock(mutex);
            if (--images[k].jobs_left > 0) return;
            ended = std::move(images[k].conversion);
        }
        ended.reset();
        const std::lock_guard lock(mutex);
        images[k].done = true;
        start_next();
        image_done.notify_all();
    };
    start_next = [&] {
        if (next_image == count) return;
        const std::size_t k = next_image++;
        Image& image = images[k];
        if (several) image.held = std::make_unique<ReportLines>(held_settings, image.lines);
        if (!split) {
            image.jobs_left = 1;
            pool.run([&, k] {
                convert_whole(k);
                end_job(k);
            });
            return;
        }
        image.jobs_left = 2;
        const OutputPlan plan = output_plan_of(options, *run_layout.given, k, format);
        image.conversion = std::make_unique<InProcessImage>(
            palette, InProcessSettings{plan, format, several ? *image.held : report, inputs, pool});
        pool.run([&, k] {
            walk(k);
            end_job(k);
        });
        pool.run([&, k] {
            make_outputs(k);
            end_job(k);
        });
    };

    InterruptsOnlyWhileWaiting waiting;
    // A reader of standard error that stalls must not keep an interrupt waiting; an image alone
    // writes its lines on a thread of the pool, which takes no interrupt.
    struct WaitingReport {
        ReportLines& report;
        ~WaitingReport() { report.set_waiting(nullptr); }
    } waiting_report{report};
    if (several) report.set_waiting(&waiting);
    {
        const std::lock_guard lock(mutex);
        for (std::size_t k = 0; k < (split ? count : pool.threads()); ++k) start_next();
    }
    bool converted = true;
    for (std::size_t k = 0; k < count; ++k) {
        HeldLines lines;
        {
            std::unique_lock lock(mutex);
            waiting.wait(image_done, lock, [&] { return images[k].done; });
            lines = std::move(images[k].lines);
            converted = images[k].converted && converted;
        }
        if (!several) continue;
        report.begin_image(options.images[k]);
        report.write_held(lines);
        report.end_image();
    }
    return converted;
}

// Standard output takes what was printed, or the run fails.
void flush_standard_output() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail("can't write standard output: %s\n", std::strerror(errno));
}

// -l: what each image holds, on standard output; nothing is read but the images. With --json,
// one document at the end; each failing image's line goes to standard error all the same.
int list_images(RunLayout run_layout, const Options& options) {
    ReportLines report{{.report_frames = false, .progress = false, .image_count = options.images.size()}};
    const std::unique_ptr<FrameBuffers> buffers = FrameBuffers::allocate();
    JsonListing json{!options.widths.empty()};
    bool listed = true;
    for (const std::string& image : options.images) {
        report.begin_image(image);
        FrameSink* json_image = nullptr;
        try {
            // An image that cannot be opened is listed under the layout that its name alone gives.
            MemorySource no_bytes{{}};
            auto opened = FileSource::open_regular(image);
            const Layout layout = run_layout.of(opened ? static_cast<ByteSource&>(**opened) : no_bytes, image);
            if (options.json) json_image = &json.begin_image(image, layout);
            if (!opened) fail("can't open image %s: %s\n", image.c_str(), opened.reason().c_str());
            OpenImage sprite{std::move(*opened)};
            refuse_image_file(*sprite.file, image);
            if (json_image != nullptr) {
                walk_or_fail(layout, sprite.stream, *buffers, *json_image, given_widths(options), PastTheEnd::fails);
            } else {
                FrameListing listing{image, run_layout.given ? std::nullopt : std::optional{layout_word(layout)}};
                walk_or_fail(layout, sprite.stream, *buffers, listing, given_widths(options), PastTheEnd::fails);
            }
        } catch (const ConversionFailed& failure) {
            if (json_image != nullptr) json.fail_image(failure.line);
            report.message(failure.line);
            listed = false;
        }
        // The lines of one image reach the output before the next image's messages.
        if (!options.json) flush_standard_output();
        report.end_image();
    }
    if (options.json) {
        const std::string document = json.document();
        std::fwrite(document.data(), 1, document.size(), stdout);
        flush_standard_output();
    }
    return listed ? 0 : 1;
}

}  // namespace

void convert_three_argument_form(const std::vector<std::string>& arguments) {
    install_interrupt_handlers();
    InputFiles inputs;
    // The image is opened before the layout word is looked at.
    const LoadedPalette palette = load_input_palette(arguments[2], MessageDetail::plain, inputs);
    const std::string& image = arguments[3];
    const std::unique_ptr<OpenImage> opened = open_image(image, MessageDetail::plain, &inputs);
    const std::optional<Layout> layout = layout_named(arguments[1]);
    if (!layout) fail("unknown type %s\n", arguments[1].c_str());
    const std::unique_ptr<FrameBuffers> buffers = FrameBuffers::allocate();
    ReportLines report{{}};
    const std::string base_name = base_name_of(image);
    const OutputPlan plan{{base_name, base_name}, *layout, OutputMode::frame_files};
    walk_into_outputs(MessageDetail::plain, [&] {
        ConverterRoute route{plan, palette.colours, report, inputs};
        walk_or_fail(*layout, opened->stream, *buffers, route);
    });
}

int convert_with_options(const Options& given) {
    const RunLayout layout = run_layout(given.layout);
    const Options options = with_folders_walked(given);
    if (options.list) return list_images(layout, options);

    install_interrupt_handlers();
    if (options.output_directory) make_output_folder(*options.output_directory);
    // Under -r, the folders that mirror the images' own, before any image is converted.
    for (std::size_t k = 0; k < options.images.size(); ++k)
        if (const auto folder = output_folder_of(options, k); folder != options.output_directory) make_output_folder(*folder);
    if (!options.in_process && !program_on_path(converter_program))
        fail("%s not found on PATH (netpbm)\n", converter_program);
    InputFiles inputs;
    const LoadedPalette palette = load_input_palette(options.palette, MessageDetail::reasons, inputs, PaletteKinds::any);
    // It strikes every image alike: one line before the first.
    std::fputs(palette.warning.c_str(), stderr);
    for (const std::string& image : options.images) inputs.protect(identity_of_path(image));
    const std::unique_ptr<FrameBuffers> buffers = FrameBuffers::allocate();
    refuse_output_clashes(layout, options, *buffers);

    const bool several = options.images.size() > 1;
    ReportLines report{{.report_frames = !options.quiet,
                        .progress = several && !options.quiet && standard_error_is_terminal(),
                        .image_count = options.images.size(),
                        .warnings = true,
                        .columns = standard_error_columns(),
                        .counted = options.animate ? Counted::animations : Counted::frames}};
    // -j N is N threads in all. With -i and -a they are one pool for the whole run, which
    // encodes the frames of every image and walks and writes the images; otherwise several
    // images are converted at once, each on a thread of its own.
    const std::uint32_t jobs = encoding_threads(options.jobs);
    const std::unique_ptr<ImageFormat> format = format_of(options);
    if (encodes_in_process(options)) {
        EncodingPool pool{jobs, [&] { return format->new_frame_encoder(palette.colours); }};
        const bool converted =
            pool.threads() >= 2
                ? convert_on_pool(options, layout, palette.colours, inputs, report, *format, pool)
                : convert_one_after_another(options, layout, palette.colours, inputs, *buffers, report, {*format, &pool});
        return converted ? 0 : 1;
    }
    const RunFormat run{*format};
    const bool converted =
        several && jobs > 1
            ? convert_at_once(options, layout, palette.colours, inputs, *buffers, report, run,
                              static_cast<std::uint32_t>(std::min<std::size_t>(jobs, options.images.size())))
            : convert_one_after_another(options, layout, palette.colours, inputs, *buffers, report, run);
    return converted ? 0 : 1;
}

}  // namespace spritegif
