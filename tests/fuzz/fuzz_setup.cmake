# Vistrane's description reader and its formatter, on memory.
jx_add_fuzz(setup SOURCES fuzz_setup.cpp LIBS vistrane_core CORPUS tests/setup/corpus MAX_LEN 16384)
