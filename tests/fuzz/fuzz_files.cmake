# The file layer's readers: the data pack, the INI reader (the game's texts
# file and the languages list are INI files read through it) and the
# write-then-read of an INI key.
set(jx_fuzz_core_support fuzz_support.cpp)
jx_add_fuzz(pack SOURCES fuzz_pack.cpp ${jx_fuzz_core_support} LIBS jx_core
  CORPUS tests/fuzz/seeds/pack MAX_LEN 8192)
jx_add_fuzz(ini_read SOURCES fuzz_ini_read.cpp ${jx_fuzz_core_support} LIBS jx_core
  CORPUS content/data content tests/fuzz/seeds/ini)
jx_add_fuzz(ini_write SOURCES fuzz_ini_write.cpp ${jx_fuzz_core_support} LIBS jx_core
  CORPUS tests/fuzz/seeds/ini_write)
