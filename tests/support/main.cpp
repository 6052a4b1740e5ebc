// The test programs' main: every test leaves the program-wide records as it found them, so that a
// test program runs its tests in one process, in any order and repeatedly.
#include "support/program_records.h"

#include <gtest/gtest.h>

namespace {

class RestoreAfterEachTest : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { testsupport::restoreProgramRecords(); }
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testsupport::rememberProgramRecords();
    testing::UnitTest::GetInstance()->listeners().Append(new RestoreAfterEachTest);
    return RUN_ALL_TESTS();
}
