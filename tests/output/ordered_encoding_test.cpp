/*
 * Runs frames through the ordered encoding with encodings whose results are easy to predict, and
 * checks that frames and steps are handed back in the order they were added. A wrapper turns the
 * one receive callback into a handler per event: it stores the handlers in a list and sends each
 * one's position as the event's index. Most tests record what the handlers see and compare it with
 * a list built in a plain loop. Others cover an exception from a handler or from an encoding,
 * several encodings sharing one pool, and an encoding dropped without finish.
 */
#include "output/ordered_encoding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using spritegif::EncodedImage;
using spritegif::FrameEncoder;
using spritegif::FrameView;
using spritegif::WalkEvent;
using Bytes = std::vector<std::uint8_t>;

// A thread's state that the encodings below do not use.
struct UnusedEncoder final : FrameEncoder {
    // Both overrides can stay empty because the encode functions in this file take the encoder
    // without calling it; the pool only needs an object to give each thread.
    void encode_still(const FrameView&, EncodedImage&) override {}
    void encode_animation_frame(const FrameView&, EncodedImage&) override {}
};

// A frame's bytes: its size, then its raster reversed. Frames of many sizes take unequal
// times, so that threads finish out of order.
EncodedImage reverse_encode(FrameEncoder&, const FrameView& frame) {
    EncodedImage image{Bytes(2 + frame.raster.size()), frame.width, frame.height};
    // A size above 255 keeps only its low byte: a width of 280 is stored as 24. The expected bytes
    // are cut the same way, so the two still match.
    image.bytes[0] = static_cast<std::uint8_t>(frame.width);
    image.bytes[1] = static_cast<std::uint8_t>(frame.height);
    std::reverse_copy(frame.raster.begin(), frame.raster.end(), image.bytes.begin() + 2);
    return image;
}

using Encode = std::function<EncodedImage(FrameEncoder& encoder, const FrameView& frame)>;

// The ordered encoding on a pool of its own, with what each case does with each event: the
// events carry the number of their handler.
class OrderedEncoding {
public:
    // The receive callback captures this and looks up handlers_ by the event's index, so the
    // wrapper must not be copied or moved while events are pending.
    explicit OrderedEncoding(std::uint32_t threads, Encode encode = reverse_encode)
        : pool_(threads, [] { return std::make_unique<UnusedEncoder>(); }),
          encoding_(
              pool_,
              [encode = std::move(encode)](FrameEncoder& encoder, const FrameView& frame, EncodedImage& into) {
                  into = encode(encoder, frame);
              },
              [this](WalkEvent& event) { handlers_[static_cast<std::size_t>(event.index)](event.image.bytes); }) {}

    void add_frame(const Bytes& raster, int width, int height, std::function<void(Bytes&)> handler) {
        // The handler is stored before the event is added, because add_frame may hand this very
        // event back before it returns, as it does with one thread.
        handlers_.push_back(std::move(handler));
        encoding_.add_frame({raster, width, height}, {.kind = WalkEvent::Kind::frame, .index = last_handler()});
    }
    void add_step(std::function<void()> step) {
        // A step has no image, so its handler drops the bytes argument and the step shares the one
        // list and numbering with the frames.
        handlers_.emplace_back([step = std::move(step)](Bytes&) { step(); });
        encoding_.add_event({.kind = WalkEvent::Kind::end_group, .index = last_handler()});
    }
    void finish() { encoding_.finish(); }

private:
    // Valid only after a push: with three handlers stored it gives 2, while an empty list would
    // wrap around before the cast.
    std::int32_t last_handler() const { return static_cast<std::int32_t>(handlers_.size() - 1); }

    // The order of these members matters. The encoding is built on the pool and its callback reads
    // the handlers, so they are declared first and, as members die in reverse, outlive it.
    std::deque<std::function<void(Bytes&)>> handlers_;
    spritegif::EncodingPool pool_;
    spritegif::OrderedEncoding encoding_;
};

// Builds the result by itself rather than through the encoder under test: raster {1, 2, 3} at 3 by
// 1 gives {3, 1, 3, 2, 1}.
Bytes expected_bytes(const Bytes& raster, int width, int height) {
    Bytes out(2 + raster.size());
    out[0] = static_cast<std::uint8_t>(width);
    out[1] = static_cast<std::uint8_t>(height);
    std::reverse_copy(raster.begin(), raster.end(), out.begin() + 2);
    return out;
}

// Frame k is (k % 7 + 1) * 40 wide, k % 5 + 1 high, every byte k + its place.
struct Frames {
    // Frame 8 is (8 % 7 + 1) * 40 = 80 wide and 8 % 5 + 1 = 4 high, so 320 bytes. The largest
    // possible raster is 280 * 5 = 1400 bytes.
    static int width(int k) { return (k % 7 + 1) * 40; }
    static int height(int k) { return k % 5 + 1; }
    static Bytes raster(int k) {
        Bytes raster(static_cast<std::size_t>(width(k) * height(k)));
        // Values wrap at 256: frame 299 begins with 43. Below frame 256 the first byte is the
        // frame's own number, which a later test uses to tell frames apart.
        for (std::size_t p = 0; p < raster.size(); ++p) raster[p] = static_cast<std::uint8_t>(k + static_cast<int>(p));
        return raster;
    }
};

TEST(OrderedEncoding, HandsBackEveryFrameAndStepInOrderWhateverTheThreadCount) {
    constexpr int frame_count = 300;
    for (const std::uint32_t threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(threads);
        std::vector<std::string> handed_back;
        std::vector<Bytes> bytes;
        {
            OrderedEncoding encoding(threads, reverse_encode);
            // One buffer refilled for every frame, as the decoder's is, and longer than the frame.
            Bytes buffer(4096, 0xEE);
            // The buffer's 4096 bytes exceed the largest raster, 1400, so only the width and
            // height say where the frame ends. A result that took in the 0xEE tail would be longer
            // than expected.
            for (int k = 0; k < frame_count; ++k) {
                const Bytes raster = Frames::raster(k);
                std::copy(raster.begin(), raster.end(), buffer.begin());
                // k is captured by value because the handler may run in a later iteration or in
                // finish, when the loop's k has moved on or is gone.
                encoding.add_frame(buffer, Frames::width(k), Frames::height(k), [&, k](Bytes& frame_bytes) {
                    handed_back.push_back("frame " + std::to_string(k));
                    bytes.push_back(frame_bytes);
                });
                // Overwriting the buffer as soon as add_frame returns exposes an encoding that
                // still reads the caller's memory: its bytes would come out as 0xEE.
                std::fill(buffer.begin(), buffer.end(), 0xEE);
                // Steps follow frames 9, 19 and so on up to 299, which makes 30 steps among 300
                // frames.
                if (k % 10 == 9) encoding.add_step([&, k] { handed_back.push_back("step " + std::to_string(k)); });
            }
            encoding.finish();
        }
        std::vector<std::string> expected;
        for (int k = 0; k < frame_count; ++k) {
            expected.push_back("frame " + std::to_string(k));
            if (k % 10 == 9) expected.push_back("step " + std::to_string(k));
        }
        EXPECT_EQ(handed_back, expected);
        // Stops the test on a wrong count, since the loop below indexes bytes up to frame_count.
        ASSERT_EQ(bytes.size(), std::size_t{frame_count});
        for (int k = 0; k < frame_count; ++k)
            EXPECT_EQ(bytes[static_cast<std::size_t>(k)], expected_bytes(Frames::raster(k), Frames::width(k), Frames::height(k)))
                << "frame " << k;
    }
}

TEST(OrderedEncoding, SmallFramesBehindALargeOneAreEncodedWhileItIs) {
    // The large frame's encoding waits until the small frames behind it are all encoded, so it
    // ends only if they went in flight past the frames per thread that a large one is given.
    constexpr int small_frames = 20;
    // The state shared by the encoding threads is declared outside the block, so it outlives the
    // encoding and its pool.
    std::mutex mutex;
    std::condition_variable changed;
    int small_encoded = 0;
    bool waited_out = false;
    std::vector<int> handed_back;
    {
        OrderedEncoding encoding(2, [&](FrameEncoder& encoder, const FrameView& frame) {
            // The lock guards the counter and the flag. Waiting on the condition releases it,
            // which lets the small frames count themselves while the large one is held.
            std::unique_lock lock(mutex);
            if (frame.width == 1) {
                ++small_encoded;
                changed.notify_all();
            } else {
                // wait_for returns the predicate's final value, so the flag becomes true only if
                // 20 seconds pass with small frames still missing. The limit turns what would be
                // an endless wait into a failed test.
                waited_out = !changed.wait_for(lock, std::chrono::seconds(20), [&] { return small_encoded == small_frames; });
            }
            return reverse_encode(encoder, frame);
        });
        const Bytes large(512 * 512, 1);
        encoding.add_frame(large, 512, 512, [&](Bytes&) { handed_back.push_back(0); });
        for (int k = 1; k <= small_frames; ++k) {
            // This raster dies at the end of each iteration, possibly before its frame is encoded,
            // so the test also relies on add_frame not keeping a view of it.
            const Bytes small(1, static_cast<std::uint8_t>(k));
            encoding.add_frame(small, 1, 1, [&, k](Bytes&) { handed_back.push_back(k); });
        }
        encoding.finish();
    }
    EXPECT_FALSE(waited_out);
    // The large frame is 0 and the small ones are 1 to 20. It must still come back first, although
    // its encoding ends last.
    std::vector<int> expected(small_frames + 1);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(handed_back, expected);
}

TEST(OrderedEncoding, OneThreadHandsEachFrameBackWhileItIsAdded) {
    OrderedEncoding encoding(1, reverse_encode);
    int handed_back = 0;
    const Bytes raster = Frames::raster(0);
    // There is no finish before the checks: with a single thread the count must already have risen
    // when add_frame and add_step return.
    encoding.add_frame(raster, Frames::width(0), Frames::height(0), [&](Bytes&) { ++handed_back; });
    EXPECT_EQ(handed_back, 1);
    encoding.add_step([&] { ++handed_back; });
    EXPECT_EQ(handed_back, 2);
}

TEST(OrderedEncoding, AStepThatThrowsEndsTheRunThere) {
    constexpr int failing_frame = 37;
    std::vector<int> all_frames(100);
    std::iota(all_frames.begin(), all_frames.end(), 0);
    // Three frames stay pending with four threads: finish meets the failure.
    const std::vector<int> three_frames{36, 37, 38};
    for (const std::uint32_t threads : {1u, 4u}) {
        // The long run gives the failure a chance to surface from a later add_frame, the short one
        // leaves it to finish. The try block covers both calls.
        for (const std::vector<int>* frames : std::initializer_list<const std::vector<int>*>{&all_frames, &three_frames}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(frames->size()) + " frames");
            std::vector<int> handed_back;
            OrderedEncoding encoding(threads, reverse_encode);
            bool thrown = false;
            try {
                for (const int k : *frames) {
                    const Bytes raster = Frames::raster(k);
                    encoding.add_frame(raster, Frames::width(k), Frames::height(k), [&, k](Bytes&) {
                        // Throws before recording, so frame 37 itself is not in the list: the long
                        // run leaves 0 to 36, the short one only 36.
                        if (k == failing_frame) throw std::runtime_error("frame " + std::to_string(k));
                        handed_back.push_back(k);
                    });
                }
                encoding.finish();
            } catch (const std::runtime_error& failure) {
                thrown = true;
                EXPECT_EQ(std::string{failure.what()}, "frame " + std::to_string(failing_frame));
            }
            EXPECT_TRUE(thrown);
            // After the failure nothing more is handed back, whatever is added or finished.
            const Bytes raster = Frames::raster(0);
            // The markers -1 and -2 match no frame number, so a handler that runs after the
            // failure shows up in the comparison. These calls stand outside the try, so a second
            // throw would fail the test too.
            encoding.add_frame(raster, Frames::width(0), Frames::height(0), [&](Bytes&) { handed_back.push_back(-1); });
            encoding.add_step([&] { handed_back.push_back(-2); });
            encoding.finish();
            std::vector<int> expected;
            for (const int k : *frames)
                if (k < failing_frame) expected.push_back(k);
            EXPECT_EQ(handed_back, expected);
        }
    }
}

TEST(OrderedEncoding, AnEncodingThatThrowsFailsAtItsTurn) {
    for (const std::uint32_t threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        std::vector<int> handed_back;
        // The encoding may throw on a pool thread, yet the exception has to come out of add_frame
        // or finish on the adding thread, after frames 0 to 2 were received. Frames 4 to 9 may be
        // encoded as well but must not be handed back.
        OrderedEncoding encoding(threads, [](FrameEncoder&, const FrameView& frame) {
            if (frame.raster[0] == 3) throw std::length_error("three");
            return EncodedImage{};
        });
        EXPECT_THROW(
            {
                for (int k = 0; k < 10; ++k) {
                    const Bytes raster(16, static_cast<std::uint8_t>(k));
                    encoding.add_frame(raster, 4, 4, [&, k](Bytes&) { handed_back.push_back(k); });
                }
                encoding.finish();
            },
            std::length_error);
        EXPECT_EQ(handed_back, (std::vector<int>{0, 1, 2}));
    }
}

TEST(OrderedEncoding, ImagesAddedOnThePoolsBusyThreadsComeBackWholeAndInOrder) {
    // Every thread of the pool walks an image of its own, as -j does with many images: a frame
    // added while no thread is free is encoded by the thread that adds it. One image's receive
    // throws at a frame, and another's encoding, and each ends there alone.
    constexpr std::uint32_t threads = 4;
    // Has to stay at 256 or less, because the encoding callback recognizes a frame by the first
    // byte of its raster.
    constexpr int frame_count = 200;
    constexpr int failing_frame = 37;
    struct Image {
        std::vector<Bytes> handed_back;
        bool failed = false;
        int adding = -1;                   // the frame whose add_frame runs
        bool encoded_while_added = false;  // some frame, in its own add_frame
    };
    // Sized once before the tasks start, so each task can hold a reference to its own element and
    // no lock is needed between them.
    std::vector<Image> images(threads);
    std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t started = 0;
    std::uint32_t done = 0;
    {
        spritegif::EncodingPool pool(threads, [] { return std::make_unique<UnusedEncoder>(); });
        for (std::uint32_t n = 0; n < threads; ++n) {
            pool.run([&, n] {
                Image& image = images[n];
                const std::thread::id adding_thread = std::this_thread::get_id();
                spritegif::OrderedEncoding encoding(
                    pool,
                    [&](FrameEncoder& encoder, const FrameView& frame, EncodedImage& into) {
                        if (n == 2 && frame.raster[0] == failing_frame) throw std::length_error("encoding");
                        // The thread is compared first, so adding is read only on the thread that
                        // writes it; reading it from another pool thread would be a data race.
                        if (std::this_thread::get_id() == adding_thread && frame.raster[0] == image.adding)
                            image.encoded_while_added = true;
                        into = reverse_encode(encoder, frame);
                    },
                    [&](WalkEvent& event) {
                        if (n == 1 && event.index == failing_frame) throw std::runtime_error("receive");
                        image.handed_back.push_back(event.image.bytes);
                    });
                {
                    // No frame is added before every thread walks its image.
                    std::unique_lock lock(mutex);
                    // All four tasks must be running at once to pass this point, which leaves the
                    // pool without a free thread when the first frame is added.
                    ++started;
                    changed.notify_all();
                    changed.wait(lock, [&] { return started == threads; });
                }
                try {
                    for (int k = 0; k < frame_count; ++k) {
                        const Bytes raster = Frames::raster(k);
                        image.adding = k;
                        encoding.add_frame({raster, Frames::width(k), Frames::height(k)},
                                           {.kind = WalkEvent::Kind::frame, .index = k});
                        image.adding = -1;
                    }
                    encoding.finish();
                } catch (const std::exception&) {
                    // Images 1 and 2 end here. Catching inside the task lets it go on to raise
                    // done; otherwise the wait below would not end.
                    image.failed = true;
                }
                const std::lock_guard lock(mutex);
                ++done;
                changed.notify_all();
            });
        }
        std::unique_lock lock(mutex);
        // Each task raises done under the mutex after its last write to its image, so the checks
        // after the block see complete results.
        changed.wait(lock, [&] { return done == threads; });
    }
    bool any_encoded_while_added = false;
    for (std::uint32_t n = 0; n < threads; ++n) {
        SCOPED_TRACE(n);
        const Image& image = images[n];
        // Images 1 and 2 stop at frame 37 and so hold the 37 frames 0 to 36; images 0 and 3 hold
        // all 200.
        const int handed_back = n == 1 || n == 2 ? failing_frame : frame_count;
        EXPECT_EQ(image.failed, handed_back != frame_count);
        ASSERT_EQ(image.handed_back.size(), std::size_t(handed_back));
        for (int k = 0; k < handed_back; ++k)
            EXPECT_EQ(image.handed_back[std::size_t(k)], expected_bytes(Frames::raster(k), Frames::width(k), Frames::height(k)))
                << "frame " << k;
        // Which image meets a busy pool depends on scheduling, so it is enough that one of them
        // did.
        any_encoded_while_added = any_encoded_while_added || image.encoded_while_added;
    }
    // The first frame of all was added while every thread walked: it was encoded as it was added.
    EXPECT_TRUE(any_encoded_while_added);
}

TEST(OrderedEncoding, DroppingItWithFramesPendingEndsItsThreads) {
    int handed_back = 0;
    {
        OrderedEncoding encoding(4, reverse_encode);
        for (int k = 0; k < 5; ++k) {
            const Bytes raster = Frames::raster(k);
            encoding.add_frame(raster, Frames::width(k), Frames::height(k), [&](Bytes&) { ++handed_back; });
        }
    }
    // At most the frames that had to make room were handed back; the rest are dropped.
    EXPECT_LT(handed_back, 5);
}

TEST(EncodingThreads, ZeroIsOnePerCoreAndTheCountIsBounded) {
    // The number of cores differs between machines, so only the lower bound can be checked here.
    EXPECT_GE(spritegif::encoding_threads(0), 1u);
    EXPECT_EQ(spritegif::encoding_threads(1), 1u);
    EXPECT_EQ(spritegif::encoding_threads(8), 8u);
    EXPECT_EQ(spritegif::encoding_threads(100000), spritegif::most_encoding_threads);
}

}  // namespace
