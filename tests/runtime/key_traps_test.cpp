#include "runtime/key_traps.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "support/runtime_error.h"
#include "test_hooks/key_trap_hooks.h"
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

// A trap's status in four letters' worth: its state (off, on, sus), then p if pending, h if it
// has a handler, q if queued, a dash for each that is not.
TrapStatus statusFrom(const std::string& text)
{
    std::istringstream words(text);
    std::string state, flags;
    words >> state >> flags;
    EXPECT_EQ(flags.size(), 3u) << text;
    const TrapState states[] = {TrapState::Off, TrapState::On, TrapState::Suspended};
    const char* names[] = {"off", "on", "sus"};
    TrapStatus status;
    for (int i = 0; i < 3; ++i)
        if (state == names[i]) status.state = states[i];
    status.pending = flags[0] == 'p';
    status.hasHandler = flags[1] == 'h';
    status.queued = flags[2] == 'q';
    return status;
}

std::string textOf(const TrapStatus& status)
{
    const char* names[] = {"off", "on", "sus"};
    std::string text = names[int(status.state)];
    text += ' ';
    text += status.pending ? 'p' : '-';
    text += status.hasHandler ? 'h' : '-';
    text += status.queued ? 'q' : '-';
    return text;
}

// Every status with every event. A press of an off trap is dropped and presses before the
// serving count as one; a trap is queued once it is on, pending and has a handler (by the press,
// by the arming of a trap that was not on, by the binding), and at most once; switching off
// forgets the press and leaves the queue; serving suspends it. Clearing the handler takes the
// trap out of the queue, so that no trap is served without a handler to enter.
TEST(NextTrapState, EveryStatusWithEveryEvent)
{
    const TrapEvent events[] = {TrapEvent::Press,       TrapEvent::Arm,          TrapEvent::Disarm,
                                TrapEvent::BindHandler, TrapEvent::ClearHandler, TrapEvent::Serve};
    const char* eventNames[] = {"press", "arm", "disarm", "bind", "clear", "serve"};
    struct Row {
        const char* from;
        const char* to[6];  // after each event, in the order above
    };
    // clang-format off
    const Row rows[] = {
        // from       press      arm        disarm     bind       clear      serve
        {"off ---", {"off ---", "on ---",  "off ---", "off -h-", "off ---", "sus ---"}},
        {"off --q", {"off --q", "on --q",  "off ---", "off -hq", "off ---", "sus ---"}},
        {"off -h-", {"off -h-", "on -h-",  "off -h-", "off -h-", "off ---", "sus -h-"}},
        {"off -hq", {"off -hq", "on -hq",  "off -h-", "off -hq", "off ---", "sus -h-"}},
        {"off p--", {"off p--", "on p--",  "off ---", "off ph-", "off p--", "sus ---"}},
        {"off p-q", {"off p-q", "on p-q",  "off ---", "off phq", "off p--", "sus ---"}},
        {"off ph-", {"off ph-", "on phq",  "off -h-", "off ph-", "off p--", "sus -h-"}},
        {"off phq", {"off phq", "on phq",  "off -h-", "off phq", "off p--", "sus -h-"}},
        {"on ---",  {"on p--",  "on ---",  "off ---", "on -h-",  "on ---",  "sus ---"}},
        {"on --q",  {"on p-q",  "on --q",  "off ---", "on -hq",  "on ---",  "sus ---"}},
        {"on -h-",  {"on phq",  "on -h-",  "off -h-", "on -h-",  "on ---",  "sus -h-"}},
        {"on -hq",  {"on phq",  "on -hq",  "off -h-", "on -hq",  "on ---",  "sus -h-"}},
        {"on p--",  {"on p--",  "on p--",  "off ---", "on phq",  "on p--",  "sus ---"}},
        {"on p-q",  {"on p-q",  "on p-q",  "off ---", "on phq",  "on p--",  "sus ---"}},
        {"on ph-",  {"on ph-",  "on ph-",  "off -h-", "on phq",  "on p--",  "sus -h-"}},
        {"on phq",  {"on phq",  "on phq",  "off -h-", "on phq",  "on p--",  "sus -h-"}},
        {"sus ---", {"sus p--", "on ---",  "off ---", "sus -h-", "sus ---", "sus ---"}},
        {"sus --q", {"sus p-q", "on --q",  "off ---", "sus -hq", "sus ---", "sus ---"}},
        {"sus -h-", {"sus ph-", "on -h-",  "off -h-", "sus -h-", "sus ---", "sus -h-"}},
        {"sus -hq", {"sus phq", "on -hq",  "off -h-", "sus -hq", "sus ---", "sus -h-"}},
        {"sus p--", {"sus p--", "on p--",  "off ---", "sus ph-", "sus p--", "sus ---"}},
        {"sus p-q", {"sus p-q", "on p-q",  "off ---", "sus phq", "sus p--", "sus ---"}},
        {"sus ph-", {"sus ph-", "on phq",  "off -h-", "sus ph-", "sus p--", "sus -h-"}},
        {"sus phq", {"sus phq", "on phq",  "off -h-", "sus phq", "sus p--", "sus -h-"}},
    };
    // clang-format on
    std::set<std::string> covered;
    for (const Row& row : rows) {
        const TrapStatus from = statusFrom(row.from);
        ASSERT_EQ(textOf(from), row.from);
        covered.insert(row.from);
        for (int e = 0; e < 6; ++e) {
            SCOPED_TRACE(std::string(row.from) + ", " + eventNames[e]);
            EXPECT_EQ(textOf(nextTrapState(from, events[e])), row.to[e]);
        }
    }
    EXPECT_EQ(covered.size(), 24u) << "every state, pending, handler and queued combination";
}

// The operations keep to it where a trap loses its handler while it waits in the queue: the poll
// enters nothing, and binding a handler again serves the press.
TEST_F(KeyTrapTest, AQueuedTrapWhoseHandlerIsClearedWaitsForTheNext)
{
    armWithHandler(1, runHandler);
    press(1);
    collectPressMarks();
    ASSERT_TRUE(keyTrap(1).queued);
    setKeyTrapHandler(1, nullptr);
    EXPECT_FALSE(keyTrap(1).queued);
    EXPECT_TRUE(keyTrap(1).pending);
    EXPECT_EQ(poll(), std::nullopt);
    setKeyTrapHandler(1, quitHandler);
    EXPECT_EQ(poll(), &quitHandler);
    EXPECT_EQ(handlerEntriesMade(), 1);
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
