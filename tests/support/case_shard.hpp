#pragma once

// A long table of cases dealt out over processes that ctest runs side by side. The build
// registers such a test once per shard, with SPRITEGIF_CASE_SHARD=K/N in its environment, and
// shard K takes cases K, K + N, K + 2N, ... of the table. Without it (the test run by hand) one
// process takes every case.

#include <cstddef>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace test_support {

class CaseShard {
public:
    CaseShard() {
        const char* shard = std::getenv("SPRITEGIF_CASE_SHARD");
        if (shard == nullptr) return;
        const std::string text{shard};
        const std::size_t slash = text.find('/');
        if (slash == std::string::npos) throw std::invalid_argument("SPRITEGIF_CASE_SHARD is not K/N: " + text);
        index_ = std::stoul(text.substr(0, slash));
        count_ = std::stoul(text.substr(slash + 1));
        if (count_ == 0 || index_ >= count_) throw std::invalid_argument("SPRITEGIF_CASE_SHARD is not K/N: " + text);
    }

    // Whether this shard takes the table's next case; called once for every case, in order.
    bool takes_next() { return next_++ % count_ == index_; }

private:
    std::size_t index_ = 0;
    std::size_t count_ = 1;
    std::size_t next_ = 0;
};

}  // namespace test_support
