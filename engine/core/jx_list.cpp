// Linked lists of untyped data pointers.
#include "engine/core/jx_list.h"

#include "engine/core/jx_error.h"
#include "engine/core/jx_mem.h"

namespace {

// What the memory manager counts for a header and a node: they are untracked
// blocks, so the manager's tracked bytes move by exactly these sizes.
constexpr uint32_t list_header_untracked_size = JX_MEM_LIST_HEADER_SIZE;
constexpr uint32_t list_node_untracked_size = JX_MEM_LIST_NODE_SIZE;

constexpr int32_t list_no_memory = 0;
constexpr int32_t list_not_found = 2;
constexpr int32_t list_null_list = 3;

const char *const list_messages[] = {
    "Could not malloc list",
    "Could not free list",
    "Could not remove from list",
    "Passed NULL list pointer to list function",
    nullptr,
};

struct LIST_STATE {
    JX_ERROR_MODULE errors;
    int32_t alive;  // changed under the memory manager's lock
};

LIST_STATE state;

int raise(int32_t code) { return jx_error_raise_for(&state.errors, code); }

// g_mem_untracked_size is one global of the memory manager: it is only ever
// set while its lock is held, so the timer thread's blocks never see it.
void *untracked_malloc(uint32_t untracked_size, uint32_t size) {
    g_mem_untracked_size = untracked_size;
    void *block = jx_mem_malloc(size);
    g_mem_untracked_size = 0;
    return block;
}

void untracked_free(uint32_t untracked_size, void *block) {
    g_mem_untracked_size = untracked_size;
    jx_mem_free(block);
    g_mem_untracked_size = 0;
}

// Releases every node; the caller holds the memory manager's lock.
void release_nodes(JX_LIST *list) {
    JX_LIST_NODE *node = list->head;
    while (node != nullptr) {
        JX_LIST_NODE *next = node->next;
        if (node->owns_data != 0) jx_mem_free(node->data);
        untracked_free(list_node_untracked_size, node);
        node = next;
    }
    list->head = nullptr;
    list->tail = nullptr;
    list->iterator = nullptr;
    list->count = 0;
}

}  // namespace

int jx_list_init(JX_MODULE_CONFIG *config) {
    jx_error_register(&state.errors, config, "Linked List", list_messages);
    jx_mem_lock();
    state.alive = 0;
    jx_mem_unlock();
    return 1;
}

int jx_list_deinit() { return 1; }

int jx_list_create(JX_LIST **list) {
    if (list == nullptr) return raise(list_null_list);
    jx_mem_lock();
    auto *header = static_cast<JX_LIST *>(untracked_malloc(list_header_untracked_size, sizeof(JX_LIST)));
    if (header != nullptr) {
        *header = JX_LIST{};
        ++state.alive;
    }
    jx_mem_unlock();
    *list = header;
    if (header == nullptr) return raise(list_no_memory);
    return 1;
}

int jx_list_add(JX_LIST *list, void *data) {
    if (list == nullptr) return raise(list_null_list);
    jx_mem_lock();
    auto *node = static_cast<JX_LIST_NODE *>(untracked_malloc(list_node_untracked_size, sizeof(JX_LIST_NODE)));
    jx_mem_unlock();
    if (node == nullptr) return raise(list_no_memory);

    *node = JX_LIST_NODE{0, data, nullptr};
    if (list->tail == nullptr)
        list->head = node;
    else
        list->tail->next = node;
    list->tail = node;
    ++list->count;
    return 1;
}

int jx_list_remove(JX_LIST *list, void *data) {
    if (list == nullptr) return raise(list_null_list);

    JX_LIST_NODE *previous = nullptr;
    JX_LIST_NODE *node = list->head;
    while (node != nullptr && node->data != data) {
        previous = node;
        node = node->next;
    }
    if (node == nullptr) return raise(list_not_found);

    if (previous == nullptr)
        list->head = node->next;
    else
        previous->next = node->next;
    if (list->tail == node) list->tail = previous;
    // An iterator left on a released node would be read after free.
    if (list->iterator == node) list->iterator = node->next;
    --list->count;

    jx_mem_lock();
    untracked_free(list_node_untracked_size, node);
    jx_mem_unlock();
    return 1;
}

int jx_list_clear(JX_LIST *list) {
    if (list == nullptr) return raise(list_null_list);
    jx_mem_lock();
    release_nodes(list);
    jx_mem_unlock();
    return 1;
}

void jx_list_rewind(JX_LIST *list) {
    if (list != nullptr) list->iterator = list->head;
}

int jx_list_has_more(JX_LIST *list) { return (list != nullptr && list->iterator != nullptr) ? 1 : 0; }

void *jx_list_next(JX_LIST *list) {
    if (list == nullptr || list->iterator == nullptr) return nullptr;
    JX_LIST_NODE *node = list->iterator;
    list->iterator = node->next;
    return node->data;
}

int jx_list_destroy(JX_LIST *list) {
    if (list == nullptr) return raise(list_null_list);
    jx_mem_lock();
    release_nodes(list);
    untracked_free(list_header_untracked_size, list);
    --state.alive;
    jx_mem_unlock();
    return 1;
}

int32_t jx_list_alive_count() {
    jx_mem_lock();
    const int32_t alive = state.alive;
    jx_mem_unlock();
    return alive;
}
