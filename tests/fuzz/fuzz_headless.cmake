# The headless driver's script files.
jx_add_fuzz(script SOURCES fuzz_script.cpp LIBS kelmora_headless_play CORPUS tests/game_logic/data/scripts)
