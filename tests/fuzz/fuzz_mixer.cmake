# The mixer: S3M songs converted and rendered in every interpolation.
jx_add_fuzz(mix_render SOURCES fuzz_mix_render.cpp LIBS jx_sound jx_core CORPUS tests/music/seeds MAX_LEN 8192)
