# The palette file reader and the display module's [Display] settings.
jx_add_fuzz(palette SOURCES fuzz_palette.cpp fuzz_support.cpp LIBS jx_bitmap jx_display_state jx_core
  CORPUS tests/fuzz/seeds/palette MAX_LEN 2048)
jx_add_fuzz(display_settings SOURCES fuzz_display_settings.cpp fuzz_support.cpp
  LIBS jx_display jx_bitmap jx_display_state jx_core jx_platform
  CORPUS content tests/fuzz/seeds/display)
