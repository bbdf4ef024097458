/*
 * Encodes frames on several threads while the results go out in the order they were added. An
 * added frame takes a task from the pool, within its limits on tasks and pixels, and is usually
 * queued twice: in its encoding's pending_, which keeps the order, and in the pool's unclaimed_,
 * from which an idle or waiting thread encodes it. The front of pending_ goes to receive once
 * encoded, and its task returns to the pool. The pool's one mutex guards the queues and counters
 * and is released around encoding, jobs and receive. With no threads started, each call encodes
 * and hands back directly.
 */
#include "output/ordered_encoding.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/platform.hpp"

namespace spritegif {

namespace {

// Frames in flight per thread, counted in frames of the largest size met so far: one being
// encoded, one ready for the thread when it is done, one being handed back. Smaller frames go in
// flight in greater numbers, up to most_tasks_per_thread: the frames behind a large one that is
// being encoded are encoded too, while it holds up handing them back, and a count alone would
// leave threads idle meanwhile.
constexpr std::size_t frames_per_thread = 3;
// With 4 threads, 12 tasks may be in flight whatever their size, and 64 at most.
constexpr std::size_t most_tasks_per_thread = 16;

// The encoder of a thread of a pool, which it keeps for the whole run; none on other threads,
// which then only wait.
thread_local FrameEncoder* thread_encoder = nullptr;

}  // namespace

std::uint32_t encoding_threads(std::uint32_t jobs) {
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
    return std::min(jobs, most_encoding_threads);
}

EncodingPool::EncodingPool(std::uint32_t threads, NewEncoder new_encoder) : new_encoder_(std::move(new_encoder)) {
    // Each thread's encoder is made on that thread, so that the threads fill theirs at once.
    for (std::uint32_t k = 0; threads > 1 && k < threads; ++k) {
        try {
            threads_.push_back(start_thread_without_interrupts([this] { work(); }));
        } catch (const std::system_error&) {
            // The threads already started carry on; with none at all, the pool works as if it had
            // been asked for one.
            break;
        }
    }
    if (threads_.empty()) own_encoder_ = new_encoder_();
    least_tasks_ = frames_per_thread * threads_.size();
    most_tasks_ = most_tasks_per_thread * threads_.size();
}

EncodingPool::~EncodingPool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_added_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void EncodingPool::run(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    work_added_.notify_all();
}

template <typename Ready>
void EncodingPool::wait_helping(std::unique_lock<std::mutex>& lock, Ready ready) {
    while (!ready()) {
        // Any unclaimed frame will do, also one of another image. ready() is tested again after
        // each frame, so a wait lasts at most one encoding longer than it must.
        if (thread_encoder != nullptr && !unclaimed_.empty()) {
            encode_first_unclaimed(lock);
        } else {
            const bool helper = thread_encoder != nullptr;
            waiting_helpers_ += helper;
            changed_.wait(lock);
            waiting_helpers_ -= helper;
        }
    }
}

void EncodingPool::encode_first_unclaimed(std::unique_lock<std::mutex>& lock) {
    Task& task = *unclaimed_.front();
    unclaimed_.pop_front();
    OrderedEncoding& owner = *task.owner;
    // Counted before the lock is released: drop_pending waits for this count to reach zero, which
    // keeps the owner and the task alive during the encoding.
    ++owner.being_encoded_;
    lock.unlock();
    try {
        owner.encode_(*thread_encoder, FrameView{task.raster, task.width, task.height}, task.event.image);
    } catch (...) {
        // The exception is kept with the task and thrown when its turn comes in hand_back_first,
        // not on the thread that happened to encode it.
        task.failure = std::current_exception();
    }
    lock.lock();
    task.encoded = true;
    --owner.being_encoded_;
    changed_.notify_all();
}

bool EncodingPool::walks_on_every_thread() const {
    return thread_encoder != nullptr && encodings_ >= threads_.size() && idle_threads_ == 0 && waiting_helpers_ == 0 &&
           unclaimed_.empty();
}

bool EncodingPool::has_room(std::size_t pixels) const {
    const std::size_t in_flight = tasks_.size() - free_.size();
    if (in_flight == most_tasks_) return false;
    if (in_flight < least_tasks_) return true;
    // The frame asked for counts too, so a new largest frame raises the budget. With 4 threads and
    // a largest frame of 1000 pixels the budget is 12000: frames of 500 pixels stop at 24 in
    // flight, frames of 100 go on to the limit of 64 tasks.
    const std::size_t largest = std::max(largest_frame_, pixels);
    return pixels_in_flight_ + pixels <= least_tasks_ * largest;
}

EncodingPool::Task* EncodingPool::take_task(std::size_t pixels) {
    if (!has_room(pixels)) return nullptr;
    largest_frame_ = std::max(largest_frame_, pixels);
    pixels_in_flight_ += pixels;
    Task* task = nullptr;
    if (free_.empty()) {
        tasks_.push_back(std::make_unique<Task>());
        task = tasks_.back().get();
    } else {
        // The free task whose raster fits best, else the largest one: the storage of large
        // frames stays with few tasks, instead of growing every task to the largest frame.
        const auto fit = [pixels](const Task* a, const Task* b) {
            // For 500 pixels and free rasters of 300, 800 and 2000 bytes this picks 800; for 5000
            // pixels it picks 2000, which then grows. A plain event asks for 0 pixels and so takes
            // the smallest.
            const bool a_fits = a->raster.capacity() >= pixels;
            const bool b_fits = b->raster.capacity() >= pixels;
            if (a_fits != b_fits) return a_fits;
            return a_fits ? a->raster.capacity() < b->raster.capacity() : a->raster.capacity() > b->raster.capacity();
        };
        const auto best = std::min_element(free_.begin(), free_.end(), fit);
        task = *best;
        free_.erase(best);
    }
    task->pixels = pixels;
    return task;
}

void EncodingPool::give_back(Task* task) {
    task->owner = nullptr;
    task->failure = nullptr;
    pixels_in_flight_ -= task->pixels;
    task->pixels = 0;
    free_.push_back(task);
    // A freed task may be the room that a thread in task_for is waiting for.
    changed_.notify_all();
}

void EncodingPool::work() {
    const std::unique_ptr<FrameEncoder> encoder = new_encoder_();
    thread_encoder = encoder.get();
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_threads_;
        // When stopping, the loop still takes what is queued and ends only once both queues are
        // empty.
        work_added_.wait(lock, [&] { return stopping_ || !jobs_.empty() || !unclaimed_.empty(); });
        --idle_threads_;
        if (!jobs_.empty()) {
            const std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
        } else if (!unclaimed_.empty()) {
            encode_first_unclaimed(lock);
        } else {
            break;
        }
    }
    thread_encoder = nullptr;
}

OrderedEncoding::OrderedEncoding(EncodingPool& pool, Encode encode, Receive receive, Receiver receiver)
    : pool_(pool), encode_(std::move(encode)), receive_(std::move(receive)), receiver_(receiver) {
    const std::lock_guard lock(pool_.mutex_);
    ++pool_.encodings_;
}

OrderedEncoding::~OrderedEncoding() {
    std::unique_lock lock(pool_.mutex_);
    drop_pending(lock);
    --pool_.encodings_;
}

void OrderedEncoding::add_frame(const FrameView& frame, WalkEvent event) {
    const auto size = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    const std::span<const std::uint8_t> raster = frame.raster.first(std::min(size, frame.raster.size()));
    if (pool_.threads_.empty()) {
        if (!ended_) hand_back_at_once(*pool_.own_encoder_, {raster, frame.width, frame.height}, event);
        return;
    }
    // The event is moved from only where this returns true, so it is still whole for task_for
    // below.
    if (encoded_here({raster, frame.width, frame.height}, event)) return;
    Task* const task = task_for(std::move(event), raster.size());
    if (task == nullptr) return;
    task->raster.assign(raster.begin(), raster.end());
    task->width = frame.width;
    task->height = frame.height;
    // A reused task still carries true from its last frame.
    task->encoded = false;
    add(task);
}

void OrderedEncoding::hand_back_at_once(FrameEncoder& encoder, const FrameView& frame, WalkEvent& event) {
    // Lends the kept storage to the event; it is taken back below once receive has returned.
    event.image = std::move(own_image_);
    try {
        encode_(encoder, frame, event.image);
        receive_(event);
    } catch (...) {
        const std::lock_guard lock(pool_.mutex_);
        ended_ = true;
        throw;
    }
    own_image_ = std::move(event.image);
}

bool OrderedEncoding::encoded_here(const FrameView& frame, WalkEvent& event) {
    bool hand_back_now = false;
    {
        const std::lock_guard lock(pool_.mutex_);
        if (ended_) return true;
        if (!pool_.walks_on_every_thread()) return false;
        // With this receiver only the adding thread, which is this one, adds to or takes from
        // pending_, so it stays empty after the lock is released.
        hand_back_now = receiver_ == Receiver::adding_thread && pending_.empty();
    }
    if (hand_back_now) {
        // Nothing is ahead of the frame: it goes to receive as it would without threads.
        hand_back_at_once(*thread_encoder, frame, event);
        return true;
    }
    Task* const task = task_for(std::move(event), frame.raster.size());
    if (task == nullptr) return true;
    try {
        // No copy of the raster is needed, and the task is not in pending_ yet, so no other thread
        // can reach it while it is encoded without the lock.
        encode_(*thread_encoder, frame, task->event.image);
    } catch (...) {
        task->failure = std::current_exception();
    }
    task->encoded = true;
    add(task);
    return true;
}

void OrderedEncoding::add_event(WalkEvent event) {
    if (pool_.threads_.empty()) {
        if (ended_) return;
        try {
            receive_(event);
        } catch (...) {
            ended_ = true;
            throw;
        }
        return;
    }
    Task* const task = task_for(std::move(event), 0);
    if (task == nullptr) return;
    task->encoded = true;
    add(task);
}

void OrderedEncoding::add_failure(std::exception_ptr failure) {
    if (pool_.threads_.empty()) {
        if (ended_) return;
        ended_ = true;
        // Without threads everything added earlier has been handed back already, so the failure's
        // turn is now.
        std::rethrow_exception(failure);
    }
    Task* const task = task_for({}, 0);
    if (task == nullptr) return;
    task->failure = std::move(failure);
    task->encoded = true;
    add(task);
}

bool OrderedEncoding::first_is_ready() {
    const std::lock_guard lock(pool_.mutex_);
    return !ended_ && !pending_.empty() && pending_.front()->encoded;
}

bool OrderedEncoding::ended() {
    const std::lock_guard lock(pool_.mutex_);
    return ended_;
}

EncodingPool::Task* OrderedEncoding::task_for(WalkEvent event, std::size_t pixels) {
    // The adding thread hands back what is ready before it adds more, so that the outputs keep
    // up with the walk and its tasks go back to the pool.
    while (receiver_ == Receiver::adding_thread && first_is_ready()) hand_back_first();
    std::unique_lock lock(pool_.mutex_);
    for (;;) {
        if (ended_) return nullptr;
        if (Task* const task = pool_.take_task(pixels)) {
            task->owner = this;
            // The image's storage stays with the task.
            std::vector<std::uint8_t> bytes = std::move(task->event.image.bytes);
            task->event = std::move(event);
            task->event.image.bytes = std::move(bytes);
            return task;
        }
        // No other thread hands back this encoding's events, so waiting here while its own tasks
        // fill the pool could last for ever. The lock is released because hand_back_first takes it
        // itself.
        if (receiver_ == Receiver::adding_thread && !pending_.empty()) {
            lock.unlock();
            hand_back_first();
            lock.lock();
            continue;
        }
        pool_.wait_helping(lock, [&] {
            return ended_ || pool_.has_room(pixels);
        });
    }
}

void OrderedEncoding::add(Task* task) {
    const std::lock_guard lock(pool_.mutex_);
    pending_.push_back(task);
    if (task->encoded) {
        // Wakes a receiving thread that may be waiting for just this event.
        pool_.changed_.notify_all();
        return;
    }
    pool_.unclaimed_.push_back(task);
    // An idle thread takes it; where none is idle, one that waits may.
    if (pool_.idle_threads_ > 0)
        pool_.work_added_.notify_one();
    else
        pool_.changed_.notify_all();
}

void OrderedEncoding::finish() {
    if (pool_.threads_.empty()) return;
    while (hand_back_first()) {
    }
}

void OrderedEncoding::close() {
    {
        const std::lock_guard lock(pool_.mutex_);
        closed_ = true;
    }
    pool_.changed_.notify_all();
}

void OrderedEncoding::receive_all() {
    while (hand_back_first()) {
    }
}

bool OrderedEncoding::hand_back_first() {
    Task* first = nullptr;
    {
        std::unique_lock lock(pool_.mutex_);
        pool_.wait_helping(lock, [&] {
            if (ended_) return true;
            // An empty queue is the end for the adding thread, since nobody else adds; a receiving
            // thread must wait on until close.
            if (pending_.empty()) return receiver_ == Receiver::adding_thread || closed_;
            return pending_.front()->encoded;
        });
        if (ended_ || pending_.empty()) return false;
        first = pending_.front();
        pending_.pop_front();
    }
    try {
        if (first->failure) std::rethrow_exception(first->failure);
        // Called without the lock, so encoding goes on while outputs are written. The task has
        // left pending_ and is given back on either path.
        receive_(first->event);
    } catch (...) {
        std::unique_lock lock(pool_.mutex_);
        pool_.give_back(first);
        drop_pending(lock);
        throw;
    }
    const std::lock_guard lock(pool_.mutex_);
    pool_.give_back(first);
    return true;
}

void OrderedEncoding::drop_pending(std::unique_lock<std::mutex>& lock) {
    ended_ = true;
    // Unclaimed frames go first: no thread can then start another one during the wait, and none is
    // left in the queue when give_back clears its owner.
    std::erase_if(pool_.unclaimed_, [this](const Task* task) { return task->owner == this; });
    pool_.changed_.wait(lock, [this] { return being_encoded_ == 0; });
    for (Task* const task : pending_) pool_.give_back(task);
    pending_.clear();
    // Needed even when nothing was pending: threads waiting on this encoding must see ended_.
    pool_.changed_.notify_all();
}

}  // namespace spritegif
