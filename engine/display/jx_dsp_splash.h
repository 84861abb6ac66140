// Display module: the splash screen shown while the game starts, and the
// periodic timer that drives the game's 10 ms logic ticks.
//
// The splash section of the game's texts file holds Bitmap (the picture,
// loaded with jx_bit_load; without it there is no splash), and optionally
// Text with PosX, PosY (its place in the picture) and ColorR, ColorG, ColorB.
// jx_dsp_splashon shows it in a borderless, topmost window of the picture's
// size (a width that is no multiple of 4 is widened) centred on the desktop;
// message boxes belong to it while it shows. From the first full-screen or
// 3D mode on, painting copies the picture onto the virtual screen at the
// mode's centre and presents it (no text there). jx_dsp_splashoff closes it
// and shows the main window (when the display exists). The REALTIME priority
// it asks for is recorded and run at the best priority a normal user may
// have; nothing uses real-time scheduling.
//
// The timer runs its callback on the platform's timer thread at absolute
// deadlines (platform/plat_time.h); stopping joins that thread, so no call
// follows jx_dsp_stop_timer. Main thread only, except the callback.
#pragma once
#include <cstdint>

#include "engine/bitmap/jx_bitmap.h"
#include "engine/display/jx_display.h"
#include "platform/plat_time.h"

// The splash picture (widened); empty while no splash shows.
extern JX_BITMAP jx_dsp_splash_bitmap;

// 1 when the splash shows, else 0 (no message either way).
int jx_dsp_splashon(const char *file, const char *section, JX_DSP_APP *app);
// Closes the splash when it shows, then shows the main window (only once the
// display exists), and sets the priority class HIGH; the priority call's result.
int jx_dsp_splashoff();
void jx_dsp_splash_paint(JX_HWND window);
JX_LRESULT jx_dsp_splash_window_proc(JX_HWND window, uint32_t message, JX_WPARAM wparam, JX_LPARAM lparam);
// The timer's handle (never 0), or 0 after the fatal message
// "Timer Init failed. You should restart Windows and try again".
uint32_t jx_dsp_timer_init(JX_TIMER_CALLBACK callback, uint32_t period_ms);
// Stops the timer when *handle is not 0 and sets it to 0.
void jx_dsp_stop_timer(uint32_t *handle);

// Parts, for the display module and the tests.
int jx_dsp_splash_is_on();
JX_HWND jx_dsp_splash_window();
// The text colour, R + 256 G + 65536 B.
uint32_t jx_dsp_splash_color();
// Where a w x h picture stands centred in an area (arithmetic shift).
void jx_dsp_splash_centre(int32_t area_w, int32_t area_h, int32_t w, int32_t h, int32_t *x, int32_t *y);
// Replaces a picture whose width is no multiple of 4 by a wider copy (picture
// at the top-left, palette shared with one more reference); 1, or 0.
int jx_dsp_splash_widen(JX_BITMAP *picture);
// The picture as packed red, green, blue rows (a heap block), or NULL; the
// columns from `visible_w` on (the widening's) are black, as the window's
// background, not the colour of index 0 (often the key colour).
uint8_t *jx_dsp_splash_rgb(const JX_BITMAP *picture, int32_t visible_w);
