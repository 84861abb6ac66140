// Lists: order, removal, the built-in iterator, NULL lists.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/jx_error.h"
#include "engine/core/jx_list.h"
#include "support/message_recorder.h"

namespace {

// Lists store bare data pointers, so these tests fill them with the addresses of this array and
// compare addresses, never values. The fixture starts the error and list modules and makes one
// list, then tests add, remove and clear while watching the count, the head and the walking order.
// The list carries a single built-in iterator, so a walk has to rewind first and leaves the
// iterator at the end. Failures are read from the return value and from the global error module
// and code.
int items[8];

struct Lists : testing::Test {
    void SetUp() override {
        jx_error_init(&error_config);
        jx_list_init(&list_config);
        ASSERT_EQ(jx_list_create(&list), 1);
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed at a fatal assertion, so the list may still be null
        // here.
        if (list != nullptr) jx_list_destroy(list);
        jx_list_deinit();
    }
    // The data pointers from the iterator, from the head.
    std::vector<void *> walk() {
        std::vector<void *> seen;
        // Adding does not restart an iteration and an earlier walk ends past the tail, so without
        // this the walk could come back empty.
        jx_list_rewind(list);
        while (jx_list_has_more(list)) seen.push_back(jx_list_next(list));
        return seen;
    }
    void fill(std::initializer_list<int> indexes) {
        for (int i : indexes) ASSERT_EQ(jx_list_add(list, &items[i]), 1);
    }
    JX_MODULE_CONFIG error_config{0};
    JX_MODULE_CONFIG list_config{0};
    JX_LIST *list = nullptr;
};

}  // namespace

TEST_F(Lists, RegistersAsLinkedListAfterError) { EXPECT_STREQ(jx_error_module_name(1), "Linked List"); }

TEST_F(Lists, AddAppendsAtTheTailAndCounts) {
    EXPECT_EQ(list->count, 0u);
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(jx_list_has_more(list), 0);
    fill({0, 1, 2});
    EXPECT_EQ(list->count, 3u);
    EXPECT_EQ(walk(), (std::vector<void *>{&items[0], &items[1], &items[2]}));
    // Nodes made by a plain add do not own their data, which stays with the caller.
    EXPECT_EQ(list->head->owns_data, 0u);
}

TEST_F(Lists, RemoveTakesOnlyTheFirstMatch) {
    struct CASE {
        const char *name;
        std::vector<int> before;
        int remove;
        int result;
        std::vector<int> after;
    };
    // In the first row, removing item 0 from 0, 1, 0 leaves 1, 0: the head goes and the later
    // duplicate stays. The other rows cover the middle, the tail, a list that becomes empty, and
    // two misses.
    const CASE cases[] = {
        {"duplicate", {0, 1, 0}, 0, 1, {1, 0}}, {"middle", {0, 1, 2}, 1, 1, {0, 2}}, {"tail", {0, 1, 2}, 2, 1, {0, 1}},
        {"only node", {3}, 3, 1, {}},           {"not found", {0, 1}, 5, 0, {0, 1}}, {"empty list", {}, 0, 0, {}},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share the fixture's list, so each starts by emptying it.
        jx_list_clear(list);
        for (int i : c.before) jx_list_add(list, &items[i]);
        // A mark no error uses, so the code 2 checked below cannot be left over from the previous
        // row.
        g_error_code = -1;
        EXPECT_EQ(jx_list_remove(list, &items[c.remove]), c.result);
        std::vector<void *> expected;
        for (int i : c.after) expected.push_back(&items[i]);
        EXPECT_EQ(walk(), expected);
        EXPECT_EQ(list->count, c.after.size());
        if (c.result == 0) {
            EXPECT_EQ(g_error_module, 1);
            EXPECT_EQ(g_error_code, 2);
        }
        // The tail stays right: a later add lands at the end.
        jx_list_add(list, &items[7]);
        // No row uses item 7, so it cannot be confused with a node that should have been removed.
        expected.push_back(&items[7]);
        EXPECT_EQ(walk(), expected);
    }
}

TEST_F(Lists, RemovingTheIteratorsNodeMovesTheIteratorPastIt) {
    fill({0, 1, 2});
    jx_list_rewind(list);
    // Next returns the current node's data and moves on, so after one call the iterator already
    // stands on the second node.
    EXPECT_EQ(jx_list_next(list), &items[0]);  // the iterator is on items[1]
    EXPECT_EQ(jx_list_remove(list, &items[1]), 1);
    ASSERT_EQ(jx_list_has_more(list), 1);
    EXPECT_EQ(jx_list_next(list), &items[2]);
    EXPECT_EQ(jx_list_has_more(list), 0);

    // Removing another node leaves the iterator where it is.
    fill({3, 4});
    // The list now holds 0, 2, 3, 4. One step puts the iterator on items[2], and removing items[0]
    // behind it must not move it.
    jx_list_rewind(list);
    jx_list_next(list);
    EXPECT_EQ(jx_list_remove(list, &items[0]), 1);
    EXPECT_EQ(jx_list_next(list), &items[2]);

    // Removing the last node while the iterator is on it ends the iteration.
    jx_list_rewind(list);
    while (list->iterator != nullptr && list->iterator->data != &items[4]) jx_list_next(list);
    // There is no node after this one, so the iterator has nowhere to move and the walk is over.
    EXPECT_EQ(jx_list_remove(list, &items[4]), 1);
    EXPECT_EQ(jx_list_has_more(list), 0);
}

TEST_F(Lists, ClearEndsTheIterationAndAddDoesNotRestartIt) {
    fill({0, 1, 2});
    jx_list_rewind(list);
    jx_list_next(list);
    EXPECT_EQ(jx_list_clear(list), 1);
    EXPECT_EQ(list->count, 0u);
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(jx_list_has_more(list), 0);
    // Next at the end gives a null pointer instead of reading through a null iterator.
    EXPECT_EQ(jx_list_next(list), nullptr);

    fill({5});
    EXPECT_EQ(jx_list_has_more(list), 0);  // iteration restarts with rewind only
    EXPECT_EQ(walk(), (std::vector<void *>{&items[5]}));
}

TEST_F(Lists, ANullListIsReportedByEveryOperationThatTakesOne) {
    JX_MODULE_CONFIG debug{1};
    // Starting the registry again frees number 1, which the list module then takes on the next
    // line.
    jx_error_init(&error_config);
    jx_list_init(&debug);  // the same id again, and its reports are shown now
    const int id = 1;
    JX_MESSAGE_RECORDER boxes;
    struct CASE {
        const char *name;
        int (*call)();
    };
    // Captureless lambdas give calls with different parameters one common type, so a single loop
    // can check them.
    const CASE cases[] = {
        {"add", [] { return jx_list_add(nullptr, &items[0]); }},
        {"remove", [] { return jx_list_remove(nullptr, &items[0]); }},
        {"clear", [] { return jx_list_clear(nullptr); }},
        {"destroy", [] { return jx_list_destroy(nullptr); }},
        {"create", [] { return jx_list_create(nullptr); }},
    };
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, so that index 0 is this row's alert.
        boxes.messages.clear();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(g_error_module, id);
        EXPECT_EQ(g_error_code, 3);
        ASSERT_EQ(boxes.messages.size(), 2u);
        EXPECT_EQ(boxes.messages[0].text, "In module Linked List \n\n Passed NULL list pointer to list function\n\n");
    }
    // With a null list, has-more answers 0 and next answers null, so a walking loop ends at once.
    jx_list_rewind(nullptr);
    EXPECT_EQ(jx_list_has_more(nullptr), 0);
    EXPECT_EQ(jx_list_next(nullptr), nullptr);
}

TEST_F(Lists, AliveCountFollowsCreateAndDestroy) {
    const int32_t alive = jx_list_alive_count();
    EXPECT_EQ(alive, 1);  // the fixture's list
    JX_LIST *second = nullptr;
    ASSERT_EQ(jx_list_create(&second), 1);
    EXPECT_EQ(jx_list_alive_count(), alive + 1);
    // Destroying a list that still has a node must lower the count by one list, whatever it
    // contains.
    jx_list_add(second, &items[0]);
    EXPECT_EQ(jx_list_destroy(second), 1);
    EXPECT_EQ(jx_list_alive_count(), alive);
}
