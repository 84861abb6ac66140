# The particle effects file (parsed, then every effect run into the GL
# recorder) and the levels list, on memory.
jx_add_fuzz(particles SOURCES ${PROJECT_SOURCE_DIR}/tests/particles/fuzz_particles.cpp
  ${PROJECT_SOURCE_DIR}/tests/world_view/gl_recorder.cpp
  LIBS kelmora_game game_particles game_world jx_gl jx_bitmap jx_display_state jx_core
  CORPUS tests/particles/fuzz_seeds MAX_LEN 4096)
