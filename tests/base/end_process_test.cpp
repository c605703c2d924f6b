// Every error path ends through end_process: without a hook the process exits
// with the status, with one the hook takes the exit back (as the fuzz harnesses do).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "base/messages.h"

namespace {

struct Ended {
    int status;
};

void throw_ended(int status) { throw Ended{status}; }

TEST(EndProcess, ExitsWithTheStatusWhenNoHookIsSet) {
    end_process_hook = nullptr;
    EXPECT_EXIT(fatal_error("* Error : broken\n"), ::testing::ExitedWithCode(1), "^\\* Error : broken\n$");
    EXPECT_EXIT(alloc_error("data", "CreateData"), ::testing::ExitedWithCode(1),
                "^\\* Allocation Error :\"data\", function \"CreateData\\(\\)\"\n$");
    EXPECT_EXIT(end_process(0), ::testing::ExitedWithCode(0), "");
}

TEST(EndProcess, AHookTakesTheExitBackAfterTheMessage) {
    end_process_hook = throw_ended;
    testing::internal::CaptureStderr();
    int status = -1;
    try {
        fatal_error("* Error : broken\n");
    } catch (const Ended& e) {
        status = e.status;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "* Error : broken\n");
    EXPECT_EQ(status, 1);
    try {
        end_process(0);
    } catch (const Ended& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 0);
    end_process_hook = nullptr;
}

// A failure while other threads run ends the process at once with one message,
// whichever thread fails, however many fail together; the running threads are
// not destroyed under (no crash, no abort).
TEST(EndProcess, AFailureBesideRunningThreadsEndsTheProcessWithOneMessage) {
    end_process_hook = nullptr;
    auto busy = [] {
        std::vector<char> held(1 << 20);  // memory of its own, freed by nobody before the end
        for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // the main thread fails while a worker runs
    EXPECT_EXIT(
        {
            std::thread(busy).detach();
            alloc_error("list", "CreateKeyList");
        },
        ::testing::ExitedWithCode(1), "^\\* Allocation Error :\"list\", function \"CreateKeyList\\(\\)\"\n$");
    // eight threads fail at once while the main thread waits for them
    EXPECT_EXIT(
        {
            std::atomic<bool> go{false};
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&] {
                    while (!go) std::this_thread::yield();
                    alloc_error("first", "CreateKeyList");
                });
            go = true;
            for (std::thread& t : threads) t.join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "^\\* Allocation Error :\"first\", function \"CreateKeyList\\(\\)\"\n$");
    // a thread that cannot be made
    EXPECT_EXIT(
        {
            std::thread(busy).detach();
            thread_error();
        },
        ::testing::ExitedWithCode(1), "^ERROR :  cant create thread\nplease use mono-threaded trevo\n$");
}

// What no caller caught ends the process as the failure it is, not by an abort.
TEST(EndProcess, UncaughtAllocationAndThreadFailuresEndWithTheirMessage) {
    end_process_hook = nullptr;
    EXPECT_EXIT(
        {
            install_failure_handlers();
            std::thread([] { throw std::bad_alloc(); }).join();
        },
        ::testing::ExitedWithCode(1), "^\\* Allocation Error :\"new\", function \"operator new\\(\\)\"\n$");
    EXPECT_EXIT(
        {
            install_failure_handlers();
            std::thread([] {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }).join();
        },
        ::testing::ExitedWithCode(1), "^ERROR :  cant create thread\nplease use mono-threaded trevo\n$");
}

}  // namespace
