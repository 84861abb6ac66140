// Whether the OpenGL back end's rendering context is current: the one fact
// that the texture table, the drawing primitives and the large bitmaps need
// from gen_wrap, kept below them all so that none of them includes gen_wrap.
// gen_wrap sets it once the context is made. Main thread only.
#pragma once

// 1 once the context is current.
int gen_context_ready();
void gen_context_ready_set(int ready);
