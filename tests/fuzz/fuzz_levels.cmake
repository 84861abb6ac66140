# The level definition file and the map decoder, through Load_Level with the
# exit routine of fatal errors replaced.
jx_add_fuzz(level SOURCES fuzz_level.cpp fuzz_support.cpp LIBS game_world jx_core
  CORPUS content/level tests/world/data tests/fuzz/seeds/level MAX_LEN 65536)
