// The rendering context's ready flag (see gen_context.h).
#include "engine/gl/gen_context.h"

namespace {
int g_ready = 0;
}  // namespace

int gen_context_ready() { return g_ready; }
void gen_context_ready_set(int ready) { g_ready = ready ? 1 : 0; }
