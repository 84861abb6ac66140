// Animation reader: Ogg Theora through libogg and libtheora's legacy interface.
#include "engine/bitmap/jx_anim.h"

int jx_anim_theora_open(JX_ANIM *, const char *) { return 0; }
int jx_anim_theora_next_frame(JX_ANIM *) { return 0; }
void jx_anim_theora_close(JX_ANIM *) {}
