# The game's readers of outside data: demo files, the demos list, the
# high-score file, messages and credits, the languages file, help screens.
# Text inputs stay below the line reader's 999-character limit, whose
# over-long line ends the program by design (its own tests cover it).
foreach(reader demo demos hiscores messages languages help)
  set(max_len 4096)
  if(reader MATCHES "demos|messages")
    set(max_len 990)
  endif()
  jx_add_fuzz(game_${reader} SOURCES fuzz_game_whole.cpp LIBS kelmora_game
    CORPUS tests/fuzz/seeds/game_whole/${reader} DEFINES JX_FUZZ_GAME_${reader} MAX_LEN ${max_len})
endforeach()
