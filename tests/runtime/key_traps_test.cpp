/*
 * Checks the life of a key trap from the press to the entry of its handler. A press is only marked
 * at first; collectPressMarks turns the mark into a queued or pending trap, and pollTraps enters a
 * handler by throwing HandlerEntry, which the poll helper turns into a return value. Entering
 * suspends the trap until it is armed again, and presses made meanwhile are remembered as one. The
 * traps are shared by the whole process, so the fixture resets them around each test.
 */
#include "runtime/key_traps.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/runtime_error.h"
#include "tests/support_lib/raised_error.h"

namespace {

// The tests tell these handlers apart by address alone, so their bodies can stay empty.
void runHandler() {}
void infoHandler() {}
void quitHandler() {}

// The handler a poll enters, or nothing when it returns normally.
std::optional<Handler> poll()
{
    try {
        pollTraps();
    } catch (const HandlerEntry& entry) {
        return entry.handler;
    }
    return std::nullopt;
}

class KeyTrapTest : public ::testing::Test {
protected:
    void SetUp() override { resetKeyTraps(); }
    void TearDown() override { resetKeyTraps(); }

    static void press(int key) { host::markPress(key); }
    static void armWithHandler(std::int16_t n, Handler handler)
    {
        armKeyTrap(n);
        setKeyTrapHandler(n, handler);
    }
};

TEST_F(KeyTrapTest, StateTableForOneTrap)
{
    struct Case {
        const char* name;
        void (*prepare)();  // brings trap 1 to the state under test
        void (*event)();
        // State and pending are compared after the poll that follows the event, not straight after
        // the event.
        TrapState state;
        // A press remembered but not yet served, because the trap is suspended or has no handler.
        bool pending;
        bool entered;  // the poll after the event enters the handler
    };
    // clang-format off
    const Case cases[] = {
        {"off, press: dropped", [] {}, [] { press(1); }, TrapState::Off, false, false},
        {"off, arm", [] {}, [] { armKeyTrap(1); }, TrapState::On, false, false},
        {"on, press", [] { armWithHandler(1, runHandler); }, [] { press(1); },
         TrapState::Suspended, false, true},
        {"on, press already pending (no handler yet)", [] { armKeyTrap(1); press(1); poll(); },
         [] { press(1); }, TrapState::On, true, false},
        {"suspended, press",
         [] { armWithHandler(1, runHandler); press(1); poll(); },
         [] { press(1); }, TrapState::Suspended, true, false},
        {"suspended and pending, arm: entered at once",
         [] { armWithHandler(1, runHandler); press(1); poll(); press(1); poll(); },
         [] { armKeyTrap(1); }, TrapState::Suspended, false, true},
        {"suspended, not pending, arm",
         [] { armWithHandler(1, runHandler); press(1); poll(); },
         [] { armKeyTrap(1); }, TrapState::On, false, false},
        {"on and queued, disarm: forgotten",
         [] { armWithHandler(1, runHandler); press(1); collectPressMarks(); },
         [] { disarmKeyTrap(1); }, TrapState::Off, false, false},
        {"suspended and pending, disarm",
         [] { armWithHandler(1, runHandler); press(1); poll(); press(1); poll(); },
         [] { disarmKeyTrap(1); }, TrapState::Off, false, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each row has to clear what the row before it
        // left.
        resetKeyTraps();
        c.prepare();
        c.event();
        const auto entered = poll();
        EXPECT_EQ(entered.has_value(), c.entered);
        if (entered) {
            EXPECT_EQ(*entered, &runHandler);
        }
        EXPECT_EQ(keyTrap(1).state, c.state);
        EXPECT_EQ(keyTrap(1).pending, c.pending);
        EXPECT_FALSE(keyTrap(1).queued);
        // Holds for rows that end with pending set as well: a remembered press waits for arming or
        // for a handler, not for another poll.
        EXPECT_FALSE(poll().has_value()) << "a second poll enters nothing more";
    }
}

TEST_F(KeyTrapTest, RepeatedPressesBeforeThePollMergeIntoOneEntry)
{
    armWithHandler(2, infoHandler);
    for (int i = 0; i < 5; ++i) press(2);
    EXPECT_EQ(poll(), &infoHandler);
    EXPECT_EQ(poll(), std::nullopt);
    // Five presses, one entry: a mark says that the key was pressed, not how often.
    EXPECT_EQ(handlerEntriesMade(), 1);
}

TEST_F(KeyTrapTest, TwoKeysInOnePollEnterTheLowerFirstThenTheOther)
{
    armWithHandler(1, runHandler);
    armWithHandler(10, quitHandler);
    // Pressed in the opposite order to the expected entries, so the key number decides and not the
    // time of the press.
    press(10);
    press(1);
    EXPECT_EQ(poll(), &runHandler);
    // The entered handler's first poll leaves it at once for the other key.
    EXPECT_EQ(poll(), &quitHandler);
    EXPECT_EQ(poll(), std::nullopt);
    EXPECT_EQ(keyTrap(1).state, TrapState::Suspended);
    EXPECT_EQ(keyTrap(10).state, TrapState::Suspended);
}

TEST_F(KeyTrapTest, PressBeforeTheHandlerIsBoundIsServedWhenItIsBound)
{
    armKeyTrap(2);
    press(2);
    EXPECT_EQ(poll(), std::nullopt);
    EXPECT_TRUE(keyTrap(2).pending);
    setKeyTrapHandler(2, infoHandler);
    // Binding the handler queues the remembered press by itself, before any poll.
    EXPECT_TRUE(keyTrap(2).queued);
    EXPECT_EQ(poll(), &infoHandler);
}

TEST_F(KeyTrapTest, RememberedPressOfASuspendedTrapIsServedRightAfterArming)
{
    // The information page's situation: F2 suspended, pressed, the main screen drawn again.
    armWithHandler(2, infoHandler);
    press(2);
    ASSERT_EQ(poll(), &infoHandler);
    press(2);
    press(2);
    EXPECT_EQ(poll(), std::nullopt);
    // Arming another key must not release the press remembered for key 2.
    armKeyTrap(1);
    EXPECT_EQ(poll(), std::nullopt);
    armKeyTrap(2);
    EXPECT_EQ(poll(), &infoHandler);
}

TEST_F(KeyTrapTest, CollectingInsideAWaitEntersNothingAndKeepsTheFlagRaised)
{
    armWithHandler(1, runHandler);
    press(1);
    collectPressMarks();
    EXPECT_TRUE(keyTrap(1).queued);
    // If collecting lowered the flag, code that looks at it before polling would miss the queued
    // trap.
    EXPECT_TRUE(host::pollFlag.load());
    EXPECT_EQ(poll(), &runHandler);
}

TEST_F(KeyTrapTest, TheNinetySecondEntryRaisesOutOfStackSpaceAtTheHandler)
{
    armWithHandler(2, infoHandler);
    for (int entry = 1; entry <= handlerEntryAllowance; ++entry) {
        // The entry of the round before suspended the trap; without arming it again, the press
        // would only become pending and the poll would enter nothing.
        armKeyTrap(2);
        press(2);
        ASSERT_EQ(poll(), &infoHandler) << "entry " << entry;
    }
    armKeyTrap(2);
    press(2);
    // An entry made instead would leave the test as a HandlerEntry, which fails it.
    const auto error = raisedBy([] { pollTraps(); });
    ASSERT_TRUE(error.has_value()) << "the poll returned";
    EXPECT_EQ(error->number, ErrorNumber::OutOfStackSpace);
    // The error is placed at the handler that could not be entered, not at the poll.
    EXPECT_EQ(error->codeAddress, reinterpret_cast<const void*>(&infoHandler));
    // The refused entry is not counted.
    EXPECT_EQ(handlerEntriesMade(), handlerEntryAllowance);
}

TEST_F(KeyTrapTest, KeyNumbersOutsideOneToTenAreIllegal)
{
    // 0 and 11 lie just outside the valid range at either end; -1 covers negative numbers.
    for (const std::int16_t n : {0, 11, -1}) {
        SCOPED_TRACE(n);
        // The plus signs turn the lambdas into plain function pointers of one type, which the
        // braced list needs to be looped over.
        for (const auto operation :
             {+[](std::int16_t k) { armKeyTrap(k); }, +[](std::int16_t k) { disarmKeyTrap(k); },
              +[](std::int16_t k) { setKeyTrapHandler(k, runHandler); }}) {
            EXPECT_EQ(raisedError([&] { operation(n); }), ErrorNumber::IllegalFunctionCall);
        }
    }
}

// Each keeps going after the call, as a program's statement does, so that the call is no jump
// out of the routine.
volatile int kept = 0;

// Kept out of line so that the statement has a routine of its own, whose address the placement
// check can use.
[[gnu::noinline]] void armElevenStatement()
{
    armKeyTrap(11);
    kept = 1;
}

[[gnu::noinline]] void disarmZeroStatement()
{
    disarmKeyTrap(0);
    kept = 1;
}

[[gnu::noinline]] void handlerForMinusOneStatement()
{
    setKeyTrapHandler(-1, runHandler);
    kept = 1;
}

TEST_F(KeyTrapTest, AnIllegalKeyNumberIsPlacedAtTheStatementThatGaveIt)
{
    for (const auto statement :
         {&armElevenStatement, &disarmZeroStatement, &handlerForMinusOneStatement}) {
        const auto error = raisedBy(statement);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->number, ErrorNumber::IllegalFunctionCall);
        // The place has to lie in the calling routine, not inside the key trap function that
        // refused the number.
        EXPECT_TRUE(placedIn(error->codeAddress, reinterpret_cast<const void*>(statement)));
    }
}

}  // namespace
