# The S3M loader (and the player that plays what it converts), seeded with the
# music tests' song set (remade with s3m_songs tests/music/seeds).
jx_add_fuzz(s3m SOURCES fuzz_s3m.cpp LIBS jx_sound jx_core CORPUS tests/music/seeds MAX_LEN 8192)
