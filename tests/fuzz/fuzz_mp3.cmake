# The MP3 stream on memory: open, decode to the end in every output shape.
jx_add_fuzz(mp3 SOURCES fuzz_mp3.cpp LIBS jx_sound jx_core CORPUS tests/mp3/data)
