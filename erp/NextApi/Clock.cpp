/*
 * Answers from one replaceable clock function, and from the system's local time while that
 * function is empty.
 */
#include "Clock.h"

namespace VeltrixNextApi::clock {

namespace {
std::function<QDateTime()>& pinned()
{
    static std::function<QDateTime()> c;
    return c;
}
} // namespace

QDateTime now() { return pinned() ? pinned()() : QDateTime::currentDateTime(); }

void set(std::function<QDateTime()> clock) { pinned() = std::move(clock); }

} // namespace VeltrixNextApi::clock
