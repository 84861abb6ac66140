// A heap for the music pool's tests: counts live blocks, fails the n-th
// allocation on request, and can hand out odd addresses.
#pragma once

void test_heap_install();
void test_heap_remove();
// The allocation after `n` more succeed fails, and every one after it (-1: none).
void test_heap_fail_after(int n);
void test_heap_odd_addresses(bool on);
int test_heap_live();
int test_heap_allocations();
