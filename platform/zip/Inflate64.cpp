// A Deflate64 decoder: canonical Huffman codes decoded a bit at a time (code lengths counted per
// length, symbols in code order), output through a ring window that keeps the last 64 KiB.
#include "Inflate64.h"

#include <array>
#include <cstring>
#include <vector>

namespace ZipSupport {

namespace {

// Longest code that build() counts and decode() tries; a length from the dynamic header is at most
// 15 as well, since larger symbols there mean repeats.
constexpr int kMaxBits = 15;
constexpr uint32_t kWindow = 1u << 18;   // 64 KiB of history + unread output + one match
constexpr uint32_t kHistory = 1u << 16;

// Indexed by symbol minus 257. The last entry, for symbol 285, is where Deflate64 departs from
// Deflate: base 3 with 16 extra bits gives lengths 3 to 65538 instead of a fixed 258.
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// The last two codes exist only in Deflate64. The farthest distance is 49153 + 16383 = 65536,
// exactly kHistory.
const uint32_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,
                                49,   65,   97,   129,  193,  257,   385,   513,   769,   1025,  1537,
                                2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Thrown from any depth of the decoder and turned into a return value in read(): Bad gives -1,
// InputFailed gives -2.
struct Bad {};        // malformed data
struct InputFailed {};

struct Huffman {
    std::array<uint16_t, kMaxBits + 1> count{};
    std::vector<uint16_t> symbol;

    // False when the lengths over-subscribe the code; an incomplete code is allowed (a lone
    // distance code, as the encoders write it).
    bool build(const uint8_t* lengths, int n) {
        count.fill(0);
        for (int s = 0; s < n; ++s) ++count[lengths[s]];
        // A table with no codes is accepted, as a block of literals alone needs no distances. The
        // counts for lengths 1 to 15 are then all zero, so decode() finds no match and throws
        // before it could index the empty symbol list.
        if (count[0] == n) {
            symbol.clear();
            return true;
        }
        // Codes still free at each length: they double with every bit and shrink by those used.
        // Three codes of length 1 give 2 - 3 = -1, which is refused.
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            left = (left << 1) - count[len];
            if (left < 0) return false;
        }
        // Where each length's symbols start in the sorted list. Lengths {2, 1, 0, 2} give offs[1]
        // = 0 and offs[2] = 1, so the list starts 1, 0, 3; symbol 2 has no code and is left out.
        std::array<uint16_t, kMaxBits + 2> offs{};
        for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = uint16_t(offs[len] + count[len]);
        symbol.assign(size_t(n), 0);
        for (int s = 0; s < n; ++s)
            if (lengths[s]) symbol[offs[lengths[s]]++] = uint16_t(s);
        count[0] = 0;
        return true;
    }
};

} // namespace

struct Inflate64::State {
    Input input;
    std::vector<uint8_t> in = std::vector<uint8_t>(1 << 16);
    size_t inPos = 0, inEnd = 0;
    bool inputDone = false;
    uint32_t bitBuf = 0;
    int bitCount = 0;

    std::vector<uint8_t> window = std::vector<uint8_t>(kWindow);
    uint64_t written = 0;   // bytes decoded so far
    uint64_t given = 0;     // bytes handed out

    enum class Phase { Header, Stored, Coded, Done } phase = Phase::Header;
    bool last = false;
    uint32_t storedLeft = 0;
    Huffman lit, dist;

    uint8_t nextByte() {
        if (inPos == inEnd) {
            // Input that ends before the final block does is malformed, and the input is not asked
            // again after it has reported its end.
            if (inputDone) throw Bad{};
            const int64_t n = input(reinterpret_cast<char*>(in.data()), in.size());
            if (n < 0) throw InputFailed{};
            if (n == 0) {
                inputDone = true;
                throw Bad{};
            }
            inPos = 0;
            inEnd = size_t(n);
        }
        return in[inPos++];
    }

    // Takes bits from the low end of each byte, first bit lowest. Whole bytes are loaded only when
    // needed, so at most 7 bits stay behind, and the largest request here, 16, fits easily in the
    // 32-bit buffer. A request for 0 bits reads nothing and gives 0.
    uint32_t bits(int need) {
        while (bitCount < need) {
            bitBuf |= uint32_t(nextByte()) << bitCount;
            bitCount += 8;
        }
        const uint32_t v = bitBuf & ((need == 32 ? 0 : (1u << need)) - 1u);
        bitBuf >>= need;
        bitCount -= need;
        return v;
    }

    // Codes arrive highest bit first, hence one bit at a time. `first` is the lowest code of the
    // current length and `index` its place in the symbol list. With lengths {2, 1, 0, 2} and bits
    // 1, 1: at length 1, code 1 is past the single code 0; at length 2, code is 3, first 2 and
    // index 1, giving symbol[2] = 3.
    int decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            code |= int(bits(1));
            const int count = h.count[len];
            if (code - count < first) return h.symbol[size_t(index + (code - first))];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        throw Bad{};
    }

    void put(uint8_t b) {
        window[written % kWindow] = b;
        ++written;
    }

    void header() {
        last = bits(1) != 0;
        const uint32_t type = bits(2);
        if (type == 0) {
            // Fewer than 8 bits are left over here, so dropping them loses padding only and never
            // a whole byte of the lengths that follow.
            bitBuf = 0;
            bitCount = 0;   // to the byte boundary
            const uint32_t len = bits(16), nlen = bits(16);
            if ((len ^ 0xFFFF) != nlen) throw Bad{};
            storedLeft = len;
            phase = Phase::Stored;
        } else if (type == 1) {
            // The fixed code spans 288 literal and length symbols, although 286 and 287 stand for
            // no length; fill() rejects those when they turn up.
            uint8_t l[288 + 32];
            int s = 0;
            for (; s < 144; ++s) l[s] = 8;
            for (; s < 256; ++s) l[s] = 9;
            for (; s < 280; ++s) l[s] = 7;
            for (; s < 288; ++s) l[s] = 8;
            for (int d = 0; d < 32; ++d) l[288 + d] = 5;
            lit.build(l, 288);
            dist.build(l + 288, 32);
            phase = Phase::Coded;
        } else if (type == 2) {
            dynamicTables();
            phase = Phase::Coded;
        } else {
            throw Bad{};
        }
    }

    void dynamicTables() {
        const int nlen = int(bits(5)) + 257, ndist = int(bits(5)) + 1, ncode = int(bits(4)) + 4;
        // The 5-bit field can reach 288; this bound, with at most 32 distance codes, keeps both
        // sets within `lengths`.
        if (nlen > 286) throw Bad{};
        uint8_t lengths[286 + 32] = {};
        uint8_t codeLengths[19] = {};
        for (int k = 0; k < ncode; ++k) codeLengths[kCodeLengthOrder[k]] = uint8_t(bits(3));
        Huffman lencode;
        if (!lencode.build(codeLengths, 19) || lencode.symbol.empty()) throw Bad{};
        int k = 0;
        // Both sets of lengths form one run, so a repeat may begin among the literals and end
        // among the distances.
        while (k < nlen + ndist) {
            const int sym = decode(lencode);
            if (sym < 16) {
                lengths[k++] = uint8_t(sym);
                continue;
            }
            uint8_t value = 0;
            int repeat;
            // 16 repeats the previous length 3 to 6 times and so needs one before it; 17 gives 3
            // to 10 zeros, 18 gives 11 to 138.
            if (sym == 16) {
                if (k == 0) throw Bad{};
                value = lengths[k - 1];
                repeat = 3 + int(bits(2));
            } else if (sym == 17) {
                repeat = 3 + int(bits(3));
            } else {
                repeat = 11 + int(bits(7));
            }
            if (k + repeat > nlen + ndist) throw Bad{};
            while (repeat--) lengths[k++] = value;
        }
        if (lengths[256] == 0) throw Bad{};   // no end-of-block code
        if (!lit.build(lengths, nlen) || !dist.build(lengths + nlen, ndist)) throw Bad{};
    }

    // Decodes until `want` bytes wait unread, or the stream ends.
    void fill(uint64_t want) {
        // The phase and storedLeft survive between calls, so a block can be left midway and
        // resumed. A match is always copied whole and may overshoot `want`; the surplus waits in
        // the window for the next read.
        while (written - given < want && phase != Phase::Done) {
            switch (phase) {
            case Phase::Header:
                header();
                break;
            case Phase::Stored:
                while (storedLeft > 0 && written - given < want) {
                    put(uint8_t(bits(8)));
                    --storedLeft;
                }
                if (storedLeft == 0) phase = last ? Phase::Done : Phase::Header;
                break;
            case Phase::Coded: {
                const int sym = decode(lit);
                if (sym < 256) {
                    put(uint8_t(sym));
                } else if (sym == 256) {
                    phase = last ? Phase::Done : Phase::Header;
                } else {
                    const int li = sym - 257;
                    if (li >= 29) throw Bad{};
                    // The length's extra bits come before the distance code in the stream, so
                    // these reads must keep their order.
                    const uint32_t len = kLengthBase[li] + bits(kLengthExtra[li]);
                    const int di = decode(dist);
                    if (di >= 32) throw Bad{};
                    const uint32_t d = kDistBase[di] + bits(kDistExtra[di]);
                    // A distance may reach neither before the first byte of output nor past the
                    // history the ring is sure to hold.
                    if (d > written || d > kHistory) throw Bad{};
                    // Byte by byte because source and target may overlap: `written` grows with
                    // each put(), so distance 1 and length 5 repeat the last byte five times. A
                    // block copy would read bytes not yet written.
                    for (uint32_t c = 0; c < len; ++c) put(window[(written - d) % kWindow]);
                }
                break;
            }
            case Phase::Done:
                break;
            }
        }
    }
};

Inflate64::Inflate64(Input input) : m(std::make_unique<State>()) { m->input = std::move(input); }

Inflate64::~Inflate64() = default;

// Gives at most 65535 bytes a call, so larger requests need a loop. Fewer than min(n, 65535) means
// the stream has ended, and later calls give 0. When decoding fails, nothing is copied out in that
// call, not even bytes decoded before the failure.
int64_t Inflate64::read(char* out, uint64_t n) {
    // Unread output stays below 64 KiB before a symbol is decoded, so one more match (at most
    // 65538 bytes) never overwrites history or unread bytes in the ring.
    const uint64_t want = std::min<uint64_t>(n, kHistory - 1);
    try {
        m->fill(want);
    } catch (const Bad&) {
        return -1;
    } catch (const InputFailed&) {
        return -2;
    }
    const uint64_t ready = std::min<uint64_t>(want, m->written - m->given);
    // Unread bytes may wrap around the ring's end: 10 bytes from position 262140 go out as 4, then
    // 6 from position 0.
    for (uint64_t k = 0; k < ready;) {
        const uint64_t at = m->given % kWindow;
        const uint64_t part = std::min<uint64_t>(ready - k, kWindow - at);
        std::memcpy(out + k, m->window.data() + at, size_t(part));
        k += part;
        m->given += part;
    }
    return int64_t(ready);
}

} // namespace ZipSupport
