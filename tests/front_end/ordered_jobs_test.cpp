// Tasks run on several threads at once, and their results come out strictly
// in the order of the tasks, whatever order they finish in.

#include "front_end/ordered_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace retrotext {
namespace {

using namespace std::chrono_literals;

// A test that goes wrong would otherwise wait for ever.
constexpr auto longEnough = 30s;

// What the tasks tell each other, under one lock.
struct Board {
    std::mutex guard;
    std::condition_variable changed;
    std::vector<bool> finished;
    std::vector<std::size_t> started;
    int running = 0;
    int mostRunning = 0;
    bool ticked = false;

    explicit Board(std::size_t count) : finished(count) {}

    // Waits until `ready` holds; false when it never does.
    template <typename Ready>
    bool waitUntil(std::unique_lock<std::mutex>& lock, Ready ready) {
        return changed.wait_for(lock, longEnough, ready);
    }
};

TEST(RunInOrder, DeliversInTheTasksOrderThoseThatFinishLastFirst) {
    constexpr std::size_t count = 8;
    Board board(count);
    std::vector<std::size_t> delivered;
    // Each task but the last finishes only after the one after it.
    runInOrder<std::size_t>(
        count, count,
        [&](std::size_t index) {
            std::unique_lock<std::mutex> lock(board.guard);
            const bool next = index + 1 == count ||
                              board.waitUntil(lock, [&] { return board.finished[index + 1]; });
            EXPECT_TRUE(next) << "task " << index + 1 << " never finished";
            board.finished[index] = true;
            board.changed.notify_all();
            return index;
        },
        [&](std::size_t& result) { delivered.push_back(result); }, [] {});
    EXPECT_EQ(delivered, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(RunInOrder, RunsEachTaskOnceAndNoMoreAtOnceThanTheJobs) {
    for (const unsigned jobs : {1u, 3u, 16u}) {
        SCOPED_TRACE(jobs);
        constexpr std::size_t count = 12;
        Board board(count);
        std::vector<std::size_t> delivered;
        runInOrder<std::size_t>(
            count, jobs,
            [&](std::size_t index) {
                {
                    const std::lock_guard<std::mutex> lock(board.guard);
                    board.started.push_back(index);
                    board.mostRunning = std::max(board.mostRunning, ++board.running);
                }
                std::this_thread::yield();
                const std::lock_guard<std::mutex> lock(board.guard);
                --board.running;
                return index * 10;
            },
            [&](std::size_t& result) { delivered.push_back(result); }, [] {});
        std::vector<std::size_t> expected;
        for (std::size_t i = 0; i < count; ++i) {
            expected.push_back(i * 10);
        }
        EXPECT_EQ(delivered, expected);
        std::sort(board.started.begin(), board.started.end());
        EXPECT_EQ(board.started.size(), count);
        EXPECT_TRUE(std::adjacent_find(board.started.begin(), board.started.end()) ==
                    board.started.end());
        EXPECT_LE(board.mostRunning, static_cast<int>(jobs));
    }
}

// The progress line is kept up to date by the ticks while a file takes long.
TEST(RunInOrder, TicksWhileTheNextResultIsNotDone) {
    Board board(1);
    int deliveries = 0;
    runInOrder<int>(
        1, 2,
        [&](std::size_t) {
            std::unique_lock<std::mutex> lock(board.guard);
            EXPECT_TRUE(board.waitUntil(lock, [&] { return board.ticked; }))
                << "no tick while the task ran";
            return 7;
        },
        [&](int& result) {
            EXPECT_EQ(result, 7);
            ++deliveries;
        },
        [&] {
            const std::lock_guard<std::mutex> lock(board.guard);
            board.ticked = true;
            board.changed.notify_all();
        });
    EXPECT_EQ(deliveries, 1);
}

TEST(RunInOrder, OfNoTasksDeliversNothing) {
    int calls = 0;
    runInOrder<int>(
        0, 4, [&](std::size_t) { return ++calls; }, [&](int&) { ++calls; }, [] {});
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace retrotext
