# The WAVE reader of the sound effects, on memory.
jx_add_fuzz(wave SOURCES fuzz_wave.cpp LIBS jx_sound jx_core CORPUS tests/sound/data)
