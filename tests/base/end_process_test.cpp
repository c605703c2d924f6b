// Every error path ends through end_process: without a hook the process exits
// with the status, with one the hook takes the exit back (as the fuzz harnesses do).
#include <gtest/gtest.h>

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

}  // namespace
