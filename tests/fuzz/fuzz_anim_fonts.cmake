# The FLIC and Theora readers and the font loader: one source, three programs.
jx_add_fuzz(flic SOURCES fuzz_anim_font.cpp LIBS jx_bitmap jx_display_state jx_core
  DEFINES JX_FUZZ_FLIC=1 CORPUS tests/fuzz/seeds/flic)
jx_add_fuzz(font SOURCES fuzz_anim_font.cpp LIBS jx_bitmap jx_display_state jx_core
  DEFINES JX_FUZZ_FONT=1 CORPUS tests/fuzz/seeds/font)
jx_add_fuzz(theora SOURCES fuzz_anim_font.cpp LIBS jx_bitmap jx_display_state jx_core
  DEFINES JX_FUZZ_THEORA=1 MAX_LEN 16384 CORPUS tests/fuzz/seeds/theora)
