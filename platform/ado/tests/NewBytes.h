#pragma once
// Bytes asked of operator new, on any thread, while one of these lives (this program replaces
// operator new; one counter at a time).
#include <cstddef>

namespace AdoTest {

class NewBytes {
public:
    explicit NewBytes(size_t* out);   // receives the count when this goes
    ~NewBytes();
    NewBytes(const NewBytes&) = delete;
    NewBytes& operator=(const NewBytes&) = delete;

private:
    size_t* m_out;
};

} // namespace AdoTest
