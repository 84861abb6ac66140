// The platform layer: everything the engine asks of the operating system.
//
// Nothing outside platform/ includes SDL or an operating-system header. The
// layer is split by concern; each concern is one header with one record of
// function pointers and two back ends behind it: the real one (SDL2, Mesa
// OpenGL, POSIX) and a headless fake that tests script and inspect. Both back
// ends fill every entry, so callers never test for NULL.
//
//   plat_events.h    message queue, window procedures, Windows-numbered messages
//   plat_time.h      millisecond clock, sleep, the periodic timer thread
//   plat_system.h    fatal signals, standard error, physical memory, environment,
//                    the program's own folder
//   plat_msgbox.h    message boxes (non-interactive under JX_NO_MESSAGE_BOX)
//   plat_files.h     files and folders (the "\" to "/" conversion, case resolution)
//   plat_process.h   starting a program of the game's folder and waiting for it
//   plat_window.h    windows, display modes, the menu bar, SDL event translation
//   plat_menu.h      the menu model the window's menu bar shows
//   plat_instance.h  the single running copy (lock and requests of a second copy)
//   plat_gl.h        the OpenGL context of a window
//   plat_surface.h   the software path's surfaces
//   plat_input.h     keyboard (set-1 scan codes), mouse, joysticks; the scan-code map
//   plat_audio.h     the audio device and its buffers
//   plat_queue.h     (inside the layer) the queue both event back ends share
//   plat_table.h    the completeness check every _use function applies
//
// Each concern's accessor returns the table in use (the real one unless a test
// installed the fake): e.g. jx_plat_time()->ticks(). jx_plat_<concern>_use()
// installs a table (NULL: the real one), refuses one with a NULL entry and
// returns the previous one. doc/platform.md describes the fakes.
#pragma once
