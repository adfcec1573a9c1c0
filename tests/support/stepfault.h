// Fault injection for the tests of careful file writes: a file-operations
// seam that runs the real calls except at one step, which either fails with
// EIO or "kills the process" (throws ProcessDied, so nothing after it runs).
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace pq::test {

// Stands for the process dying at a step: nothing after it runs.
struct ProcessDied {};

// The failing step of a seam; derive the seam from it and ask at(step) in
// each call.
template <class Step>
class StepFault {
public:
    enum class Mode { fail, die };

    StepFault(Step step, Mode mode) : m_step(step), m_mode(mode) {}

protected:
    // Whether this is the failing step, which it then fails.
    bool at(Step step)
    {
        if (step != m_step)
            return false;
        trip();
        return true;
    }

    int trip()
    {
        if (m_mode == Mode::die)
            throw ProcessDied{};
        errno = EIO;
        return -1;
    }

    // A write that, at `writeStep`, gets half the data (a byte at least)
    // into the file and fails on the next call.
    template <class Write>
    ssize_t faultyWrite(Step writeStep, std::size_t size, Write&& realWrite)
    {
        if (m_step == writeStep) {
            if (m_wroteHalf)
                return trip();
            m_wroteHalf = true;
            return realWrite(std::max<std::size_t>(1, size / 2));
        }
        return realWrite(size);
    }

    Step m_step;
    Mode m_mode;

private:
    bool m_wroteHalf = false;
};

} // namespace pq::test
