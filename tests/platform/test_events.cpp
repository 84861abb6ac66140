// The message queue: order, the quit request, dispatch, the default window
// procedure's close chain and the pump, for the real back end and the fake
// alike; then what only the fake does.
#include "platform/plat_events.h"
#include "platform/plat_time.h"
#include "support/plat_table_use.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs one set of queue tests against both the real event table and the fake, reached through the
// pointer that SetUp puts in g_events. The window procedures here append their calls to g_calls,
// so a test can compare what drain took from the queue with what reached a procedure. A message
// sent directly, such as WM_DESTROY, appears in g_calls but not in drain's list. Windows are small
// integers cast to handles, which serve as keys and are not dereferenced here. The tests after the
// shared set work on the fake alone, with its script, its call log and the fake clock.
JX_HWND handle(uintptr_t n) { return reinterpret_cast<JX_HWND>(n); }

struct CALL {
    JX_HWND window;
    uint32_t message;
    JX_WPARAM wparam;
};
std::vector<CALL> g_calls;
// The table under test. Window procedures and the pump are plain function pointers with no context
// argument, so they reach the table through this global, which SetUp has to set first.
const JX_PLAT_EVENTS *g_events;

// Records every call and leaves everything to the default procedure, as an
// engine window procedure does in the end.
JX_LRESULT recording_proc(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam) {
    g_calls.push_back({window, message, wparam});
    return g_events->default_proc(window, message, wparam, lparam);
}

// Returns the sum of both parameters, so a caller can tell that they arrived and that the result
// came back: 40 and 2 give 42. It does not pass anything on to the default procedure.
JX_LRESULT answer_proc(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam) {
    g_calls.push_back({window, message, wparam});
    return static_cast<JX_LRESULT>(wparam) + lparam;
}

// Destroys its window again from inside WM_DESTROY.
JX_LRESULT reentrant_proc(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam) {
    g_calls.push_back({window, message, wparam});
    if (message == WM_DESTROY) {
        // The nested call has to answer 0. If it sent WM_DESTROY again, this procedure would call
        // itself without end.
        EXPECT_EQ(g_events->window_destroy(window), 0);
    }
    return g_events->default_proc(window, message, wparam, lparam);
}

int g_pump_runs;
// Adds one message per run, so the queue's contents show how often the pump ran.
void pump_posting_a_paint() {
    g_pump_runs++;
    g_events->post(handle(1), WM_PAINT, 0, 0);
}

// Takes every message and returns their numbers; dispatches all but WM_QUIT.
std::vector<uint32_t> drain() {
    std::vector<uint32_t> seen;
    JX_MSG m;
    // Messages posted while another is being dispatched are taken too, which is how the WM_QUIT
    // that follows a WM_CLOSE gets into the list. A pump that posts on each run would keep this
    // loop going for ever, so such a pump has to be removed before the call.
    while (g_events->peek(&m)) {
        seen.push_back(m.message);
        if (m.message != WM_QUIT) g_events->dispatch(&m);
    }
    return seen;
}

// Both back ends keep their state apart; the real one is emptied by taking
// everything and forgetting the windows the test made.
struct Queue : ::testing::TestWithParam<bool> {
    void SetUp() override {
        g_calls.clear();
        g_pump_runs = 0;
        jx_plat_events_fake_reset();
        // The test parameter picks the back end: true is the fake, false the real one.
        g_events = GetParam() ? jx_plat_events_fake() : jx_plat_events();
        // The pump goes before drain, because each peek in drain would run it.
        g_events->set_pump(nullptr);
        drain();
    }
    void TearDown() override {
        g_events->set_pump(nullptr);
        // Unregistering comes before drain, so leftover messages no longer find a procedure to
        // call. The range has to cover the highest handle a test registers, JX_WINDOW_COUNT + 1; a
        // window left behind would keep a later test from seeing its last window go.
        for (uintptr_t n = 1; n <= 20; n++) g_events->window_unregister(handle(n));
        drain();
    }
};

TEST_P(Queue, MessagesComeOutInPostingOrderWithTheirParameters) {
    EXPECT_EQ(g_events->post(handle(1), WM_KEYDOWN, VK_F4, 7), 1);
    // A message may be posted to no window at all; it takes its turn in the queue like the others.
    EXPECT_EQ(g_events->post(nullptr, WM_USER + 69, 0, -1), 1);
    EXPECT_EQ(g_events->post(handle(2), WM_COMMAND, 50003, 0), 1);
    JX_MSG m;
    ASSERT_EQ(g_events->peek(&m), 1);
    EXPECT_EQ(m.window, handle(1));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.wparam, VK_F4);
    EXPECT_EQ(m.lparam, 7);
    ASSERT_EQ(g_events->peek(&m), 1);
    // WM_USER is 1024, so WM_USER + 69 is 1093.
    EXPECT_EQ(m.message, 1093u);
    EXPECT_EQ(m.lparam, -1);
    ASSERT_EQ(g_events->peek(&m), 1);
    EXPECT_EQ(m.wparam, 50003u);
    EXPECT_EQ(g_events->peek(&m), 0);
    EXPECT_EQ(g_events->peek(nullptr), 0);
}

TEST_P(Queue, QuitComesOnceAfterEveryMessagePostedBefore) {
    g_events->post(handle(1), WM_PAINT, 0, 0);
    // A quit request is kept apart from the queued messages and turns into WM_QUIT when peek finds
    // nothing else to take. That is why the later WM_SIZE still overtakes it.
    g_events->post_quit(3);
    g_events->post(handle(1), WM_SIZE, 0, 0);  // posted later, still taken first
    g_events->post_quit(-2);                   // replaces the code; still one WM_QUIT
    JX_MSG m;
    ASSERT_EQ(g_events->peek(&m), 1);
    EXPECT_EQ(m.message, WM_PAINT);
    ASSERT_EQ(g_events->peek(&m), 1);
    EXPECT_EQ(m.message, WM_SIZE);
    ASSERT_EQ(g_events->peek(&m), 1);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.window, nullptr);
    // The exit code travels in wparam; the casts read its low 32 bits as a signed number, so -2
    // compares as -2.
    EXPECT_EQ(static_cast<int32_t>(static_cast<intptr_t>(m.wparam)), -2);
    // Taking WM_QUIT clears the request, so the next peek finds nothing.
    EXPECT_EQ(g_events->peek(&m), 0);
}

TEST_P(Queue, AFullQueueRefusesThePostAndKeepsWhatItHolds) {
    for (size_t i = 0; i < JX_MSG_QUEUE_SIZE; i++) {
        // The index goes into wparam, so a lost, doubled or overwritten message shows up at its
        // exact place when the queue is read back.
        ASSERT_EQ(g_events->post(handle(1), WM_USER, i, 0), 1);
    }
    // The refused WM_CLOSE must not push out an older message; the loop below checks that every
    // place still holds its own index.
    EXPECT_EQ(g_events->post(handle(1), WM_CLOSE, 0, 0), 0);
    g_events->post_quit(0);  // a quit request never needs a place
    JX_MSG m;
    for (size_t i = 0; i < JX_MSG_QUEUE_SIZE; i++) {
        ASSERT_EQ(g_events->peek(&m), 1);
        ASSERT_EQ(m.wparam, i);
    }
    ASSERT_EQ(g_events->peek(&m), 1);
    EXPECT_EQ(m.message, WM_QUIT);
}

TEST_P(Queue, DispatchCallsTheProcedureOfTheMessagesWindowOnly) {
    ASSERT_EQ(g_events->window_register(handle(1), answer_proc), 1);
    JX_MSG to_window = {handle(1), WM_COMMAND, 40, 2, 0};
    JX_MSG to_thread = {nullptr, WM_COMMAND, 40, 2, 0};
    JX_MSG to_unknown = {handle(9), WM_COMMAND, 40, 2, 0};
    // This message names a registered window, so it is the message number that keeps it from the
    // procedure. answer_proc would return 0 for it as well, so the count of calls at the end is
    // what shows the difference.
    JX_MSG quit = {handle(1), WM_QUIT, 0, 0, 0};
    EXPECT_EQ(g_events->dispatch(&to_window), 42);
    EXPECT_EQ(g_events->dispatch(&to_thread), 0);
    EXPECT_EQ(g_events->dispatch(&to_unknown), 0);
    EXPECT_EQ(g_events->dispatch(&quit), 0);
    EXPECT_EQ(g_events->dispatch(nullptr), 0);
    EXPECT_EQ(g_events->send(handle(1), WM_USER, 5, 5), 10);
    EXPECT_EQ(g_events->send(handle(9), WM_USER, 5, 5), 0);
    // The two calls are the dispatch that gave 42 and the send that gave 10. The other dispatches
    // and the send to handle 9 returned 0 without reaching a procedure.
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_P(Queue, RegistryReplacesRefusesAndForgets) {
    EXPECT_EQ(g_events->window_register(nullptr, answer_proc), 0);
    EXPECT_EQ(g_events->window_register(handle(1), nullptr), 0);
    ASSERT_EQ(g_events->window_register(handle(1), recording_proc), 1);
    ASSERT_EQ(g_events->window_register(handle(1), answer_proc), 1);  // replaces, takes no new place
    // The answer 1 + 1 = 2 comes from answer_proc, which shows that the second registration took
    // over from recording_proc.
    EXPECT_EQ(g_events->send(handle(1), WM_USER, 1, 1), 2);
    // Handle 1 holds one place, so handles 2 to JX_WINDOW_COUNT fill the rest exactly. Had the
    // replacement used a second place, the last registration here would fail.
    for (uintptr_t n = 2; n <= JX_WINDOW_COUNT; n++) {
        ASSERT_EQ(g_events->window_register(handle(n), answer_proc), 1);
    }
    EXPECT_EQ(g_events->window_register(handle(JX_WINDOW_COUNT + 1), answer_proc), 0);
    EXPECT_EQ(g_events->window_unregister(handle(3)), 1);
    EXPECT_EQ(g_events->window_unregister(handle(3)), 0);
    EXPECT_EQ(g_events->send(handle(3), WM_USER, 1, 1), 0);
    // The handle refused above now fits, because unregistering handle 3 freed its place.
    EXPECT_EQ(g_events->window_register(handle(JX_WINDOW_COUNT + 1), answer_proc), 1);
}

TEST_P(Queue, CloseOfTheLastWindowDestroysItAndQuits) {
    ASSERT_EQ(g_events->window_register(handle(1), recording_proc), 1);
    g_events->post(handle(1), WM_CLOSE, 0, 0);
    // The dispatched WM_CLOSE goes through recording_proc to the default procedure, which destroys
    // the window. WM_DESTROY is a direct call and so is missing from this list; with no window
    // left, a quit request follows.
    EXPECT_EQ(drain(), (std::vector<uint32_t>{WM_CLOSE, WM_QUIT}));
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].message, WM_CLOSE);
    EXPECT_EQ(g_calls[1].message, WM_DESTROY);
    EXPECT_EQ(g_events->send(handle(1), WM_USER, 0, 0), 0);  // forgotten
}

TEST_P(Queue, SystemCloseCommandClosesTheWindow) {
    ASSERT_EQ(g_events->window_register(handle(1), recording_proc), 1);
    // Windows uses the low four bits of a system command itself, so they must be ignored when
    // comparing: SC_CLOSE | 0x3 still means close.
    g_events->post(handle(1), WM_SYSCOMMAND, SC_CLOSE | 0x3, 0);
    EXPECT_EQ(drain(), (std::vector<uint32_t>{WM_SYSCOMMAND, WM_QUIT}));
    // One posted message leads to three calls: WM_SYSCOMMAND from the queue, then WM_CLOSE and
    // WM_DESTROY sent directly.
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[1].message, WM_CLOSE);
    EXPECT_EQ(g_calls[2].message, WM_DESTROY);
}

TEST_P(Queue, DestroyingOneOfTwoWindowsDoesNotQuit) {
    ASSERT_EQ(g_events->window_register(handle(1), recording_proc), 1);  // the main window
    ASSERT_EQ(g_events->window_register(handle(2), recording_proc), 1);  // a splash window
    EXPECT_EQ(g_events->window_destroy(handle(2)), 1);
    // The first destroy also removed the window from the registry, so a second one finds nothing
    // and answers 0.
    EXPECT_EQ(g_events->window_destroy(handle(2)), 0);
    EXPECT_EQ(drain(), std::vector<uint32_t>{});
    EXPECT_EQ(g_events->window_destroy(handle(1)), 1);
    EXPECT_EQ(drain(), std::vector<uint32_t>{WM_QUIT});
}

TEST_P(Queue, DestroyFromInsideWmDestroyIsRefused) {
    ASSERT_EQ(g_events->window_register(handle(1), reentrant_proc), 1);
    EXPECT_EQ(g_events->window_destroy(handle(1)), 1);
    // A single recorded call means the nested destroy sent no second WM_DESTROY. The outer destroy
    // still finishes and leads to one WM_QUIT.
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(drain(), std::vector<uint32_t>{WM_QUIT});
}

TEST_P(Queue, OtherMessagesOfTheDefaultProcedureDoNothing) {
    ASSERT_EQ(g_events->window_register(handle(1), recording_proc), 1);
    for (uint32_t message : {WM_ACTIVATE, WM_PAINT, WM_KEYDOWN, WM_SYSKEYUP, WM_LBUTTONDOWN}) {
        // The default procedure is called directly, not through the window's own procedure, so
        // g_calls stays empty unless it sends something further to the window.
        EXPECT_EQ(g_events->default_proc(handle(1), message, 1, 1), 0);
    }
    EXPECT_EQ(g_events->default_proc(handle(1), WM_SYSCOMMAND, SC_MINIMIZE, 0), 0);
    EXPECT_EQ(drain(), std::vector<uint32_t>{});
    EXPECT_TRUE(g_calls.empty());
}

TEST_P(Queue, ThePumpRunsBeforeEveryPeekAndWait) {
    EXPECT_EQ(g_events->set_pump(pump_posting_a_paint), nullptr);
    // The queue is empty at first; the pump runs inside wait and posts a paint, so even a wait of
    // 0 ms reports a message.
    EXPECT_EQ(g_events->wait(0), 1);
    EXPECT_EQ(g_pump_runs, 1);
    JX_MSG m;
    ASSERT_EQ(g_events->peek(&m), 1);  // the pump posts a second paint first
    EXPECT_EQ(m.message, WM_PAINT);
    EXPECT_EQ(g_pump_runs, 2);
    // set_pump hands back the pump it replaces. It must be removed before drain, and the one paint
    // drained is the second of the two posted.
    EXPECT_EQ(g_events->set_pump(nullptr), pump_posting_a_paint);
    EXPECT_EQ(drain(), std::vector<uint32_t>{WM_PAINT});
}

TEST_P(Queue, MessagesCarryTheInstalledClocksTime) {
    jx_plat_time_fake_reset();
    jx_plat_time_use(jx_plat_time_fake());
    jx_plat_time_fake_advance(1234);
    g_events->post(handle(1), WM_PAINT, 0, 0);
    jx_plat_time_fake_advance(10);
    g_events->post_quit(0);
    JX_MSG m;
    ASSERT_EQ(g_events->peek(&m), 1);
    // The paint is taken when the clock already shows 1244, but keeps 1234 from the moment it was
    // posted.
    EXPECT_EQ(m.time, 1234u);
    ASSERT_EQ(g_events->peek(&m), 1);
    EXPECT_EQ(m.time, 1244u);  // WM_QUIT is stamped when it is taken
    jx_plat_time_use(nullptr);
}

// Each test of the fixture runs once per value, and the names end in Real or Fake, which allows
// one back end to be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Backends, Queue, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Fake" : "Real");
                         });

TEST(PlatEvents, UseRefusesAnIncompleteTable) {
    JX_PLAT_EVENTS partial = *jx_plat_events_fake();
    // One missing entry is enough to make the table incomplete; the rest is a working copy of the
    // fake.
    partial.set_pump = nullptr;
    jx_expect_plat_use_contract(jx_plat_events, jx_plat_events_use, partial, jx_plat_events_fake());
}

TEST(PlatEventsFake, ScriptKeepsTimeStampsAndTheLogCountsCalls) {
    jx_plat_events_fake_reset();
    const JX_PLAT_EVENTS *fake = jx_plat_events_fake();
    const JX_MSG script[] = {{handle(1), WM_ACTIVATE, WA_ACTIVE, 0, 500}, {handle(1), WM_KEYDOWN, VK_F9, 0, 520}};
    // Scripted messages keep the times written in them, 500 and 520, whereas post stamps the
    // clock's time. The result is the number of messages accepted.
    EXPECT_EQ(jx_plat_events_fake_script(script, 2), 2u);
    EXPECT_EQ(jx_plat_events_fake_pending(), 2u);
    JX_MSG m;
    ASSERT_EQ(fake->peek(&m), 1);
    EXPECT_EQ(m.time, 500u);
    fake->dispatch(&m);
    ASSERT_EQ(fake->peek(&m), 1);
    EXPECT_EQ(m.wparam, VK_F9);
    EXPECT_EQ(m.time, 520u);
    EXPECT_EQ(fake->peek(&m), 0);
    fake->post(handle(1), WM_PAINT, 0, 0);
    const JX_PLAT_EVENTS_FAKE_LOG *log = jx_plat_events_fake_log();
    // The peek that found nothing is counted here as well, but not in taken.
    EXPECT_EQ(log->peeks, 3u);
    EXPECT_EQ(log->taken, 2u);
    EXPECT_EQ(log->dispatches, 1u);
    EXPECT_EQ(log->sends, 0u);  // no procedure was registered for the window
    EXPECT_EQ(log->posts, 1u);
    // One paint is still waiting at this point, so the checks below show that a reset empties the
    // queue as well as the log.
    jx_plat_events_fake_reset();
    EXPECT_EQ(jx_plat_events_fake_pending(), 0u);
    EXPECT_EQ(jx_plat_events_fake_log()->posts, 0u);
}

uint32_t g_ticks_seen;
void post_on_tick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
    g_ticks_seen++;
    // The message appears on the third tick, which for a 10 ms timer is at 30 ms.
    if (g_ticks_seen == 3) jx_plat_events_fake()->post(nullptr, WM_USER, 0, 0);
}

TEST(PlatEventsFake, AWaitWithNothingQueuedLetsItsTimePassOnTheInstalledClock) {
    jx_plat_events_fake_reset();
    jx_plat_time_fake_reset();
    jx_plat_time_use(jx_plat_time_fake());
    const JX_PLAT_EVENTS *fake = jx_plat_events_fake();
    g_ticks_seen = 0;
    ASSERT_NE(jx_plat_time()->timer_start(10, post_on_tick, 0), 0u);
    int woken = 0;
    // Each wait on an empty queue moves the fake clock by 1 ms and so fires the timer at 10, 20
    // and 30. The message is posted during the 30th wait, which then returns 1. The limit of 40
    // ends the loop if no wait is ever woken.
    for (int i = 0; i < 40 && !woken; i++) woken = fake->wait(1);
    EXPECT_EQ(woken, 1);
    EXPECT_EQ(jx_plat_time()->ticks(), 30u);  // the third tick posted the message
    EXPECT_EQ(jx_plat_events_fake_log()->waits, 30u);
    EXPECT_EQ(fake->wait(5), 1);  // a message waits: no time passes
    EXPECT_EQ(jx_plat_time()->ticks(), 30u);
    jx_plat_time_use(nullptr);
    jx_plat_events_fake_reset();
}

}  // namespace
