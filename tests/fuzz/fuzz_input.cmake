# The input path: SDL events through the platform's event watch into the
# engine's input module.
jx_add_fuzz(input SOURCES fuzz_input.cpp LIBS jx_core jx_platform CORPUS tests/input/fuzz_seeds MAX_LEN 2048)
