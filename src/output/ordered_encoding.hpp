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
#include <thread>
#include <vector>

#include "formats/image_format.hpp"
#include "output/walk_events.hpp"

namespace spritegif {

// More threads than this bring nothing but memory: each holds an encoder (a GIF's string table
// is 2 MiB), and twice as many frames as threads may wait, each with its raster and its bytes.
inline constexpr std::uint32_t most_encoding_threads = 64;

// The thread count for "up to jobs frames at once", 0 meaning one per core.
std::uint32_t encoding_threads(std::uint32_t jobs);

// Frames in, events out: each event added is handed to receive on this thread, in the order
// added, a frame's event with what encode made of its frame. The receiver alone acts on them; the
// threads only encode.
class OrderedEncoding {
public:
    // Makes one thread's encoder, on that thread.
    using NewEncoder = std::function<std::unique_ptr<FrameEncoder>()>;
    // What a frame becomes, with the encoder of the thread that runs it. Called on any of the
    // threads, on several at once: it must not change anything that they share.
    using Encode = std::function<EncodedImage(FrameEncoder& encoder, const FrameView& frame)>;
    // Takes each event, on the adding thread, after every event added before it.
    using Receive = std::function<void(WalkEvent& event)>;

    // Up to `threads` frames encoded at once (at least 1). With 1 no thread is started: each
    // frame is encoded and handed back while it is added.
    OrderedEncoding(std::uint32_t threads, NewEncoder new_encoder, Encode encode, Receive receive);
    // Drops what has not been handed back and ends the threads.
    ~OrderedEncoding();
    OrderedEncoding(const OrderedEncoding&) = delete;
    OrderedEncoding& operator=(const OrderedEncoding&) = delete;

    // Copies the frame's width x height bytes of the raster: the caller may fill it again at
    // once. The event is handed back with event.image set. Waits, handing back earlier events,
    // while too many are pending. A receive that throws ends the run: the exception comes out
    // of the call that handed back, and nothing after it is ever handed back or encoded.
    void add_frame(const FrameView& frame, WalkEvent event);
    // An event with no frame to encode, in order with the frames.
    void add_event(WalkEvent event);
    // Hands back every event added, in order; nothing after one whose receive threw.
    void finish();

private:
    struct Task {
        std::vector<std::uint8_t> raster;  // empty for a plain event
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool encoded = false;  // with threads set under the lock; a plain event is from the start
        WalkEvent event;
        std::exception_ptr failure;  // of the encoding
    };

    void add(std::unique_ptr<Task> task);
    void hand_back_first();
    void encode(Task& task, FrameEncoder& encoder) const;
    void work();

    const NewEncoder new_encoder_;
    const Encode encode_;
    const Receive receive_;
    const std::size_t most_pending_;
    bool ended_ = false;  // a receive threw
    std::deque<std::unique_ptr<Task>> pending_;  // in order; the first is handed back next
    std::unique_ptr<FrameEncoder> own_encoder_;  // without threads

    std::mutex mutex_;
    std::condition_variable work_added_;
    std::condition_variable work_done_;
    std::deque<Task*> unclaimed_;  // frames no thread has taken yet, in order
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace spritegif
