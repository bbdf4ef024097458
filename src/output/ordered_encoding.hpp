#pragma once

// Frames encoded on several threads and handed back in the order they came in, on the thread
// that adds them: what is made of the frames (report lines, files) happens in their order, as
// if one thread did everything, while their encoding overlaps.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "formats/gif_lzw.hpp"

namespace spritegif {

// More threads than this bring nothing but memory: each holds a string table of 2 MiB, and
// twice as many frames as threads may wait, each with its raster and its bytes.
inline constexpr std::uint32_t most_encoding_threads = 64;

// The thread count for "up to jobs frames at once", 0 meaning one per core.
std::uint32_t encoding_threads(std::uint32_t jobs);

class OrderedEncoding {
public:
    // What a frame becomes: bytes appended to out, made from the raster (width x height
    // indices, row 0 at the bottom) with the encoder of the thread that runs it. Called on any
    // of the threads, on several at once: it must not change anything that they share.
    using Encode = std::function<void(std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height,
                                      LzwEncoder& encoder, std::vector<std::uint8_t>& out)>;
    // What is done with one step, on the adding thread, after every step added before it. A
    // frame's step gets its bytes.
    using FrameStep = std::function<void(std::vector<std::uint8_t>& bytes)>;
    using Step = std::function<void()>;

    // Up to `threads` frames encoded at once (at least 1). With 1 no thread is started: each
    // frame is encoded and handed back while it is added.
    OrderedEncoding(std::uint32_t threads, Encode encode);
    // Drops what has not been handed back and ends the threads.
    ~OrderedEncoding();
    OrderedEncoding(const OrderedEncoding&) = delete;
    OrderedEncoding& operator=(const OrderedEncoding&) = delete;

    // Copies the frame's width x height bytes of the raster: the caller may fill it again at
    // once. Waits, handing back earlier steps, while too many are pending. A step that throws
    // ends the run: the exception comes out of the call that handed it back, and nothing after
    // it is ever handed back or encoded.
    void add_frame(std::span<const std::uint8_t> raster, std::int32_t width, std::int32_t height, FrameStep step);
    // A step that encodes nothing, in order with the frames.
    void add_step(Step step);
    // Hands back every step added, in order; nothing after a step that threw.
    void finish();

private:
    struct Task {
        std::vector<std::uint8_t> raster;  // empty for a plain step
        std::int32_t width = 0;
        std::int32_t height = 0;
        FrameStep frame_step;
        Step step;
        bool encoded = false;  // with threads set under the lock; a plain step is from the start
        std::vector<std::uint8_t> bytes;
        std::exception_ptr failure;  // of the encoding
    };

    void add(std::unique_ptr<Task> task);
    void hand_back_first();
    void encode(Task& task, LzwEncoder& encoder) const;
    void work();

    const Encode encode_;
    const std::size_t most_pending_;
    bool ended_ = false;  // a step threw
    std::deque<std::unique_ptr<Task>> pending_;  // in order; the first is handed back next
    std::unique_ptr<LzwEncoder> own_encoder_;    // without threads

    std::mutex mutex_;
    std::condition_variable work_added_;
    std::condition_variable work_done_;
    std::deque<Task*> unclaimed_;  // frames no thread has taken yet, in order
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace spritegif
