#pragma once
// Deflate64 ("enhanced deflate", zip method 9, written by 7-Zip and Windows for large files):
// deflate with a 64 KiB window, length code 285 taking 16 extra bits (lengths 3 to 65538) and
// distance codes 30 and 31 (distances up to 65536). libzip has no decoder for it.
//
// Limits: the output is pulled by the caller, who bounds it (an entry is read no further than its
// declared size); memory is fixed (a 256 KiB window and a 64 KiB input buffer); a code that
// refers before the start of the output or any other malformed input is an error, never a read
// outside the window.
#include <cstdint>
#include <functional>
#include <memory>

namespace ZipSupport {

class Inflate64 {
public:
    // Reads up to `n` compressed bytes into `buffer`: their count, 0 at the end, negative on failure.
    using Input = std::function<int64_t(char* buffer, uint64_t n)>;
    explicit Inflate64(Input input);
    ~Inflate64();
    Inflate64(const Inflate64&) = delete;
    Inflate64& operator=(const Inflate64&) = delete;

    // Up to `n` bytes of output: their count, 0 after the last block, -1 when the data is not
    // valid Deflate64 or ends too soon, -2 when the input failed.
    int64_t read(char* out, uint64_t n);

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace ZipSupport
