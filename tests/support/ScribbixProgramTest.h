#pragma once
// The fixture of a test of the real Scribbix program (ScribbixProgram.h):
// skipped where the private X display cannot be driven; this process's
// settings fresh in memory with the program's defaults, as the layouts made
// here read them; the program on folders of the test's own, not started, and
// killed at the end if it still runs.
//
// A test writes what the program must find in its settings at start through
// program->settingsFile() before it starts it.

#include <gtest/gtest.h>

#include <memory>

#include "platform/Geometry.h"
#include "tests/support/ScribbixProgram.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11Driver.h"

namespace sx::test {

class ScribbixProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TempDir dir;
    X11Driver driver;
    std::unique_ptr<ScribbixProgram> program;
    // The frame boards fill.
    const Rect board = ScribbixProgram::boardFrame();
};

}  // namespace sx::test
