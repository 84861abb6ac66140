# The level pictures' readers: transparency tables, editor font, textures.
jx_add_fuzz(level_pictures SOURCES ${PROJECT_SOURCE_DIR}/tests/world_view/fuzz_level_pictures.cpp
  ${PROJECT_SOURCE_DIR}/tests/world_view/gl_recorder.cpp
  LIBS game_world jx_gl jx_bitmap jx_display_state jx_core
  CORPUS tests/world_view/fuzz_seeds MAX_LEN 4096)
