// The terminal's mouse driver: the DOS driver's pointer counter and reset answer, and
// terminal reports turned into positions and buttons one reading at a time.
#include "platform/mousedriver.h"

#include <gtest/gtest.h>

#include "platform/mousereports.h"

using kovaterm::MouseRegisters;

namespace {

MouseRegisters call(std::int16_t function) {
    MouseRegisters r;
    r.ax = function;
    kovaterm::mouseDriver(r);
    return r;
}

class MouseDriver : public testing::Test {
  protected:
    void SetUp() override {
        kovaterm::resetMouseDriverState();
        kovaterm::setMouseAvailable(true);
    }
    void TearDown() override { kovaterm::resetMouseDriverState(); }
};

// Catches a reset that claims a driver the terminal cannot feed, or denies one it can.
TEST_F(MouseDriver, ResetAnswersWhetherTheTerminalReportsTheMouse) {
    EXPECT_EQ(call(0).ax, -1);
    kovaterm::setMouseAvailable(false);
    EXPECT_EQ(call(0).ax, 0);
    // Without a driver, readings are all zero and show/hide change nothing.
    kovaterm::queueMouseReport({10, 24, 1});
    const auto r = call(3);
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.dx, 0);
}

// Catches a counter that lets an extra show push past visible, or forgets hides: the
// pointer shows again only after as many shows as there were hides.
TEST_F(MouseDriver, PointerCounterLikeTheDosDriver) {
    call(0);
    EXPECT_EQ(kovaterm::mousePointerCounter(), -1) << "hidden after a reset";
    call(1);
    EXPECT_EQ(kovaterm::mousePointerCounter(), 0);
    call(1);
    EXPECT_EQ(kovaterm::mousePointerCounter(), 0) << "never above shown";
    call(2);
    call(2);
    EXPECT_EQ(kovaterm::mousePointerCounter(), -2);
    call(1);
    EXPECT_EQ(kovaterm::mousePointerCounter(), -1);
    call(1);
    EXPECT_EQ(kovaterm::mousePointerCounter(), 0);
    call(2);
    call(0);
    EXPECT_EQ(kovaterm::mousePointerCounter(), -1) << "a reset starts over";
}

// Catches a press and its release that arrive together being merged into "not held",
// which would lose every quick click.
TEST_F(MouseDriver, ReportsAreReadOneAtATime) {
    call(0);
    kovaterm::queueMouseReport({30, 24, 1});
    kovaterm::queueMouseReport({31, 24, 1});
    kovaterm::queueMouseReport({31, 24, 0});
    auto r = call(3);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 240);
    EXPECT_EQ(r.dx, 192);
    r = call(3);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 248);
    r = call(3);
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(r.cx, 248);
    // With nothing new the last state stands.
    r = call(3);
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(r.cx, 248);
    EXPECT_EQ(r.dx, 192);
}

// Catches a pointer in the border of a larger terminal reading as a status-line cell.
TEST_F(MouseDriver, BorderPositionsStayOutsideTheScreen) {
    call(0);
    kovaterm::queueMouseReport({85, 30, 2});
    const auto r = call(3);
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(r.cx / 8, 85);
    EXPECT_EQ(r.dx / 8, 30);
}

// Catches unknown function numbers disturbing the registers.
TEST_F(MouseDriver, OtherFunctionsLeaveTheRegisters) {
    MouseRegisters r{7, 11, 22, 33};
    kovaterm::mouseDriver(r);
    EXPECT_EQ(r.ax, 7);
    EXPECT_EQ(r.bx, 11);
    EXPECT_EQ(r.cx, 22);
    EXPECT_EQ(r.dx, 33);
}

// Catches a driver that spins without asking for input while the button is held.
TEST_F(MouseDriver, WaitsForInputOnlyWhileTheButtonIsHeld) {
    static std::vector<int> waits;
    waits.clear();
    kovaterm::setMouseInputPump([](int milliseconds) { waits.push_back(milliseconds); });
    call(0);
    call(3);
    EXPECT_EQ(waits, (std::vector<int>{0})) << "no button: read what is there, no wait";
    kovaterm::queueMouseReport({1, 1, 1});
    call(3);
    waits.clear();
    call(3);
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0], 0);
    EXPECT_GT(waits[1], 0);
    kovaterm::setMouseInputPump(nullptr);
}

} // namespace
