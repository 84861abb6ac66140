// Singly linked list of untyped data pointers with one built-in iterator.
//
// Headers and nodes are untracked blocks of the memory manager, so that the
// manager's own tracking list can be a JX_LIST; they are made and released
// under the manager's lock, and before jx_mem_init they come from the C
// library. Reports follow the error module's convention under the config given
// to jx_list_init (Linked List 0 no memory, 2 not found, 3 NULL list).
#pragma once
#include <cstdint>
#include "engine/core/jx_module.h"

struct JX_LIST_NODE {
    uint32_t owns_data;  // the list releases owned data when cleared (never set here)
    void *data;
    JX_LIST_NODE *next;
};

struct JX_LIST {
    JX_LIST_NODE *head;
    uint32_t count;
    JX_LIST_NODE *iterator;  // the node jx_list_next returns next, or NULL
    JX_LIST_NODE *tail;      // last node, so that appending does not walk the list
};

int jx_list_init(JX_MODULE_CONFIG *config);  // registers "Linked List"; 1
int jx_list_deinit();
// Stores a new empty list in *list; 1, or 0 (Linked List 0).
int jx_list_create(JX_LIST **list);
// Appends data at the tail; 1, or 0 when the list is NULL or no node can be had
// (the list is then unchanged).
int jx_list_add(JX_LIST *list, void *data);
// Removes the first node holding data; 1, or 0 (Linked List 2). An iterator on
// the removed node moves past it.
int jx_list_remove(JX_LIST *list, void *data);
// Releases every node; head NULL, count 0, iterator NULL. 1, or 0 (NULL list).
int jx_list_clear(JX_LIST *list);
// Puts the iterator on the head (nothing for a NULL list).
void jx_list_rewind(JX_LIST *list);
// 1 when the iterator is on a node, else 0 (also for a NULL list).
int jx_list_has_more(JX_LIST *list);
// The iterator node's data, advancing; call only after jx_list_has_more gave 1
// (NULL when it would have given 0).
void *jx_list_next(JX_LIST *list);
// Clears the list and releases its header; 1, or 0 (NULL list).
int jx_list_destroy(JX_LIST *list);
// Lists created and not destroyed.
int32_t jx_list_alive_count();
