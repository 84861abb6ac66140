// Engine modules: the configuration record convention.
//
// Every engine module's init takes a pointer to a record that its caller owns
// for the whole run; the module keeps the pointer, never a copy. Word 0 of
// every such record is the module's debug flag: when non-zero the module shows
// each of its error reports at once and names its heap blocks. Extended records
// (JX_MEM_CONFIG, JX_IO_CONFIG, ...) begin with the same word.
#pragma once
#include <cstdint>

struct JX_MODULE_CONFIG {
    uint32_t debug;
};
