#pragma once

// Work over a range of indices shared out among a few threads.

#include <QtGlobal>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

// How many threads work shared out may run on: up to four, never more than the cores.
inline qsizetype shareOutThreads()
{
    return std::clamp<qsizetype>(qsizetype(std::thread::hardware_concurrency()), 1, 4);
}

// Runs work(from, to) over [0, count) in parts of at least perThread, on up to
// shareOutThreads() threads; the calling thread does the first part, and a part no thread can
// be started for. work must touch nothing another part of it touches.
template <typename Work>
void shareOut(qsizetype count, qsizetype perThread, const Work &work)
{
    const qsizetype threads = std::clamp<qsizetype>(count / perThread, 1, shareOutThreads());
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threads - 1));
    for (qsizetype t = 1; t < threads; ++t) {
        const qsizetype from = count * t / threads, to = count * (t + 1) / threads;
        try {
            helpers.emplace_back(work, from, to);
        } catch (const std::system_error &) {
            work(from, to);
        }
    }
    work(0, count / threads);
    for (std::thread &helper : helpers)
        helper.join();
}

}  // namespace platform
