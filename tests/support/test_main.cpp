// The test programs' main, GoogleTest's own but for one thing: a run in
// which a test skipped and none failed exits with kSkippedExit, which CTest
// shows as skipped (SKIP_RETURN_CODE) instead of as passed.
#include <gtest/gtest.h>

namespace {
// Kept in step with SKIP_RETURN_CODE in cmake/TarnTestSuites.cmake.
constexpr int kSkippedExit = 77;
}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (status == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return kSkippedExit;
    return status;
}
