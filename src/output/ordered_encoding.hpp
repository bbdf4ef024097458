#pragma once

// Frames encoded on the threads of one pool for the whole run and handed back in the order they
// came in: what is made of the frames (report lines, files) happens in their order, as if one
// thread did everything, while their encoding overlaps, the frames of several images too.
//
//   EncodingPool     the run's threads, each with the one encoder it keeps for every frame of
//                    every image, and the frames in flight: tasks, each with a raster and an
//                    encoded image whose storage is kept from frame to frame, as many as the
//                    pixels in flight allow
//   OrderedEncoding  one image's frames and events, in order: added by the thread that walks the
//                    image, handed back to the thread that makes its outputs, which may be the
//                    same one or another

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

#include "formats/image_format.hpp"
#include "output/walk_events.hpp"

namespace spritegif {

// More threads than this bring nothing but memory: each holds an encoder (a PNG compressor
// holds hundreds of KiB), and frames in flight grow with them, each with its raster and its bytes.
inline constexpr std::uint32_t most_encoding_threads = 64;

// The thread count for "up to jobs frames at once", 0 meaning one per core.
std::uint32_t encoding_threads(std::uint32_t jobs);

class OrderedEncoding;

class EncodingPool {
public:
    // Makes one thread's encoder, on that thread.
    using NewEncoder = std::function<std::unique_ptr<FrameEncoder>()>;

    // Up to `threads` threads; with 1 or fewer none is started, and the one encoder is this
    // thread's. Where the system gives fewer threads than asked for, the ones it gives do the
    // work.
    EncodingPool(std::uint32_t threads, NewEncoder new_encoder);
    // Every job run has returned. Ends the threads.
    ~EncodingPool();
    EncodingPool(const EncodingPool&) = delete;
    EncodingPool& operator=(const EncodingPool&) = delete;

    std::uint32_t threads() const { return static_cast<std::uint32_t>(threads_.size()); }

    // Runs the job on one of the threads, which takes it before any frame: a job may wait for
    // another one (an image's walk and its outputs), and while it waits its thread encodes
    // frames. At most threads() jobs at once, so that each one runs.
    void run(std::function<void()> job);

private:
    friend class OrderedEncoding;

    struct Task {
        OrderedEncoding* owner = nullptr;
        std::vector<std::uint8_t> raster;  // a copy of the frame, for a frame
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::size_t pixels = 0;  // of the frame in flight, counted against the pool's budget
        bool encoded = false;  // a plain event is from the start
        WalkEvent event;       // event.image keeps its storage from task to task
        std::exception_ptr failure;
    };

    // Waits on the lock until ready(), encoding frames meanwhile on a thread of the pool.
    template <typename Ready>
    void wait_helping(std::unique_lock<std::mutex>& lock, Ready ready);
    // Encodes the first unclaimed frame; unlocks meanwhile.
    void encode_first_unclaimed(std::unique_lock<std::mutex>& lock);
    // Whether this is a thread of the pool, as many images are being encoded as there are
    // threads, and every thread is at work, none waiting for a frame: then each thread has
    // frames of its own to encode.
    bool walks_on_every_thread() const;
    // Whether a frame of this many pixels (0 for a plain event) may go in flight now.
    bool has_room(std::size_t pixels) const;
    // A task for a frame of this many pixels, or nothing when !has_room(pixels).
    Task* take_task(std::size_t pixels);
    void give_back(Task* task);
    void work();

    const NewEncoder new_encoder_;
    std::unique_ptr<FrameEncoder> own_encoder_;  // without threads

    std::mutex mutex_;
    // Idle threads wait for a frame or a job; the threads that wait for something of an
    // encoding (and encode meanwhile) for any change.
    std::condition_variable work_added_;
    std::condition_variable changed_;
    std::size_t idle_threads_ = 0;
    std::size_t waiting_helpers_ = 0;  // threads of the pool that wait in wait_helping
    std::size_t encodings_ = 0;        // OrderedEncodings of the pool
    std::deque<Task*> unclaimed_;  // frames no thread has taken yet, in order
    std::deque<std::function<void()>> jobs_;
    std::vector<std::unique_ptr<Task>> tasks_;  // every task made, at most most_tasks_
    std::vector<Task*> free_;
    std::size_t most_tasks_ = 0;
    std::size_t least_tasks_ = 0;  // in flight whatever their pixels
    std::size_t pixels_in_flight_ = 0;
    std::size_t largest_frame_ = 0;  // pixels of the largest frame of the run so far
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Frames in, events out: each event added is handed to receive, in the order added, a frame's
// event with what encode made of its frame. The receiver alone acts on them; the threads only
// encode.
class OrderedEncoding {
public:
    // What a frame becomes, into an image whose storage is kept, with the encoder of the thread
    // that runs it. Called on any of the threads, on several at once: it must not change
    // anything that they share.
    using Encode = std::function<void(FrameEncoder& encoder, const FrameView& frame, EncodedImage& into)>;
    // Takes each event, after every event added before it.
    using Receive = std::function<void(WalkEvent& event)>;
    // Who hands the events back: the thread that adds them, while it adds them and in finish,
    // or another one, in receive_all.
    enum class Receiver { adding_thread, own_thread };

    OrderedEncoding(EncodingPool& pool, Encode encode, Receive receive, Receiver receiver = Receiver::adding_thread);
    // Drops what has not been handed back, once no thread encodes a frame of it.
    ~OrderedEncoding();
    OrderedEncoding(const OrderedEncoding&) = delete;
    OrderedEncoding& operator=(const OrderedEncoding&) = delete;

    // Without threads the frame is encoded straight from its raster and handed back at once. On
    // a thread of the pool while every thread walks an image of its own, it is encoded here
    // likewise, and handed back at once when nothing is ahead of it (Receiver::adding_thread).
    // Otherwise its width x height bytes are copied for the pool's threads. Either way the
    // caller may fill the raster again at once. The event is handed back with event.image set.
    // Waits while every task of the pool is in flight, handing back earlier events
    // (Receiver::adding_thread) or encoding frames. A receive that throws ends it: the exception
    // comes out of the call that handed back, and nothing after it is ever handed back or
    // encoded.
    void add_frame(const FrameView& frame, WalkEvent event);
    // An event with no frame to encode, in order with the frames.
    void add_event(WalkEvent event);
    // A failure in order with the events: its turn throws it as a receive would have.
    void add_failure(std::exception_ptr failure);
    // Whether a receive threw: nothing added from then on is handed back.
    bool ended();

    // Receiver::adding_thread: hands back every event added, in order; nothing after one whose
    // receive threw.
    void finish();
    // Receiver::own_thread, the adding thread: nothing more comes.
    void close();
    // Receiver::own_thread, the receiving thread: hands back every event, in order, until close
    // and the last one, or rethrows the first receive that threw.
    void receive_all();

private:
    using Task = EncodingPool::Task;

    // Encodes the frame on this thread when every thread of the pool walks an image of its own
    // (walks_on_every_thread): no thread would take it sooner, and the copy for another thread
    // and the frame's trip to that thread's core would cost more than this thread encoding it.
    // With fewer images, threads wait for frames, and a walking thread that encodes leaves them
    // waiting. False when it is left to the pool.
    bool encoded_here(const FrameView& frame, WalkEvent& event);
    // Encodes the frame with this encoder into own_image_'s storage and hands it back; one that
    // throws ends it.
    void hand_back_at_once(FrameEncoder& encoder, const FrameView& frame, WalkEvent& event);
    void add(Task* task);
    // A task for the event, waiting for room for a frame of this many pixels.
    Task* task_for(WalkEvent event, std::size_t pixels);
    bool first_is_ready();
    // Hands back the first event; false when there is none and none can come.
    bool hand_back_first();
    // Gives back every task not handed back, once none is being encoded.
    void drop_pending(std::unique_lock<std::mutex>& lock);

    EncodingPool& pool_;
    const Encode encode_;
    const Receive receive_;
    const Receiver receiver_;
    EncodedImage own_image_;  // without threads: the frame's image, kept from frame to frame

    // Under the pool's lock.
    std::deque<Task*> pending_;  // in order; the first is handed back next
    std::size_t being_encoded_ = 0;
    bool ended_ = false;
    bool closed_ = false;

    friend class EncodingPool;
};

}  // namespace spritegif
