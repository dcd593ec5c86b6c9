// One run at a time, and nobody waits on the caller's thread for a run to finish.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "run/run_worker.h"

namespace {

using namespace std::chrono_literals;

TEST(RunWorkerTest, ASecondRunIsRefusedWhileOneIsAliveAndTakenAfterwards)
{
    RunWorker worker;
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    ASSERT_TRUE(worker.Start([&] {
        while (!release) {
            std::this_thread::sleep_for(1ms);
        }
        ++runs;
    }));
    EXPECT_TRUE(worker.Active());
    EXPECT_FALSE(worker.Start([&] { ++runs; })) << "refused: a run is alive";
    release = true;
    worker.WaitUntilIdle();
    EXPECT_FALSE(worker.Active());
    EXPECT_EQ(runs, 1);

    // A finished run's thread is collected when the next one starts; Start itself never waits for
    // a run that is still going.
    for (int i = 0; i < 20; ++i) {
        while (worker.Active()) {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(worker.Start([&] { ++runs; }));
    }
    worker.WaitUntilIdle();
    EXPECT_EQ(runs, 21);
}

}  // namespace
