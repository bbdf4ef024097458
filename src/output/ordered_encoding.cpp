#include "output/ordered_encoding.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/platform.hpp"

namespace spritegif {

namespace {

// Frames waiting per thread: one being encoded, one ready for the thread when it is done.
constexpr std::size_t pending_per_thread = 2;

}  // namespace

std::uint32_t encoding_threads(std::uint32_t jobs) {
    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    return std::min(jobs, most_encoding_threads);
}

OrderedEncoding::OrderedEncoding(std::uint32_t threads, NewEncoder new_encoder, Encode encode, Receive receive)
    : new_encoder_(std::move(new_encoder)),
      encode_(std::move(encode)),
      receive_(std::move(receive)),
      most_pending_(pending_per_thread * std::max(threads, 1u)) {
    // Each thread's encoder is made on that thread, so that the threads fill theirs at once.
    // Where the system gives fewer threads than asked for, the ones it gives do the work; with
    // none, this thread does.
    for (std::uint32_t k = 0; threads > 1 && k < threads; ++k) {
        try {
            threads_.push_back(start_thread_without_interrupts([this] { work(); }));
        } catch (const std::system_error&) {
            break;
        }
    }
    if (threads_.empty()) own_encoder_ = new_encoder_();
}

OrderedEncoding::~OrderedEncoding() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        unclaimed_.clear();
    }
    work_added_.notify_all();
    // A thread finishes the frame it holds, which pending_ still owns.
    for (std::thread& thread : threads_) thread.join();
}

void OrderedEncoding::add_frame(const FrameView& frame, WalkEvent event) {
    auto task = std::make_unique<Task>();
    const auto size = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    task->raster.assign(frame.raster.begin(),
                        frame.raster.begin() + static_cast<std::ptrdiff_t>(std::min(size, frame.raster.size())));
    task->width = frame.width;
    task->height = frame.height;
    task->event = std::move(event);
    add(std::move(task));
}

void OrderedEncoding::add_event(WalkEvent event) {
    auto task = std::make_unique<Task>();
    task->event = std::move(event);
    task->encoded = true;
    add(std::move(task));
}

void OrderedEncoding::add(std::unique_ptr<Task> task) {
    if (ended_) return;
    if (threads_.empty()) {
        if (!task->encoded) {
            encode(*task, *own_encoder_);
            task->encoded = true;
        }
        pending_.push_back(std::move(task));
        hand_back_first();
        return;
    }
    while (pending_.size() >= most_pending_) hand_back_first();
    Task* const frame = task->encoded ? nullptr : task.get();
    pending_.push_back(std::move(task));
    if (frame == nullptr) return;
    {
        const std::lock_guard lock(mutex_);
        unclaimed_.push_back(frame);
    }
    work_added_.notify_one();
}

void OrderedEncoding::finish() {
    while (!ended_ && !pending_.empty()) hand_back_first();
}

void OrderedEncoding::hand_back_first() {
    Task& task = *pending_.front();
    {
        std::unique_lock lock(mutex_);
        work_done_.wait(lock, [&] { return task.encoded; });
    }
    const std::unique_ptr<Task> first = std::move(pending_.front());
    pending_.pop_front();
    try {
        if (first->failure) std::rethrow_exception(first->failure);
        receive_(first->event);
    } catch (...) {
        ended_ = true;
        throw;
    }
}

void OrderedEncoding::encode(Task& task, FrameEncoder& encoder) const {
    try {
        task.event.image = encode_(encoder, FrameView{task.raster, task.width, task.height});
    } catch (...) {
        task.failure = std::current_exception();
    }
}

void OrderedEncoding::work() {
    const std::unique_ptr<FrameEncoder> encoder = new_encoder_();
    std::unique_lock lock(mutex_);
    for (;;) {
        work_added_.wait(lock, [&] { return stopping_ || !unclaimed_.empty(); });
        if (stopping_) return;
        Task& task = *unclaimed_.front();
        unclaimed_.pop_front();
        lock.unlock();
        encode(task, *encoder);
        lock.lock();
        task.encoded = true;
        work_done_.notify_all();
    }
}

}  // namespace spritegif
