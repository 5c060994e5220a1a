#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace retrotext {

// Runs task(0), task(1) ... task(count - 1) on up to `jobs` threads at once,
// and hands the results to `deliver` strictly in that order, each as soon as
// it and all before it are done, so that what a run prints is the same
// however many jobs it has. `tick` is called between results, a few times a
// second while the next one is not done yet. The tasks share nothing.
template <typename Result>
void runInOrder(std::size_t count, unsigned jobs, const std::function<Result(std::size_t)>& task,
                const std::function<void(Result&)>& deliver, const std::function<void()>& tick) {
    std::vector<std::optional<Result>> results(count);
    std::mutex guard;
    std::condition_variable done;
    std::size_t next = 0;
    const auto work = [&] {
        for (;;) {
            std::size_t index = 0;
            {
                const std::lock_guard<std::mutex> lock(guard);
                if (next == count) {
                    return;
                }
                index = next++;
            }
            Result result = task(index);
            const std::lock_guard<std::mutex> lock(guard);
            results[index] = std::move(result);
            done.notify_one();
        }
    };
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < jobs && i < count; ++i) {
        workers.emplace_back(work);
    }
    for (std::size_t index = 0; index < count; ++index) {
        std::unique_lock<std::mutex> lock(guard);
        while (!done.wait_for(lock, std::chrono::milliseconds(100),
                              [&] { return results[index].has_value(); })) {
            lock.unlock();
            tick();
            lock.lock();
        }
        Result result = std::move(*results[index]);
        results[index].reset();
        lock.unlock();
        deliver(result);
        tick();
    }
}

}  // namespace retrotext
