// The engine message routine. Every message box of the engine and the game goes
// through jx_dsp_message. The core routes it to the handler that the display
// module installs at init; before that (and in programs without a display) it
// shows a platform message box, or writes to standard error when
// JX_NO_MESSAGE_BOX is set or no box can be shown.
//
// Boxes belong to the main thread (the one that ran jx_error_init): without a
// handler, a message from any other thread (the timer thread's heap warnings)
// is written to standard error as "caption: text" (the text alone under an
// empty caption) and never shown as a box. An installed handler is called on
// any thread and must itself keep boxes off other threads
// (jx_message_on_main_thread).
//
// A message raised while the same thread is already inside the handler or a
// box (a report from the handler's own failure) is written to standard error
// the same way and returns 1: a failing handler cannot recurse without end.
#pragma once
#include <cstdint>
#include "platform/plat_msgbox.h"  // MB_* types and ID* answers

using JX_MESSAGE_HANDLER = int (*)(const char *text, const char *caption, uint32_t type);

// Shows `text` with `caption` (NULL: "Error") and box `type`; returns the
// pressed button's id, or 1 when the message was only logged. A handler always
// receives a caption (never NULL).
int jx_dsp_message(const char *text, const char *caption, uint32_t type);
// Installs the routine that handles jx_dsp_message; NULL restores the first
// form. Returns the previous handler.
JX_MESSAGE_HANDLER jx_message_set_handler(JX_MESSAGE_HANDLER handler);

// Makes the calling thread the main thread (jx_error_init calls it). Before the
// first call every thread counts as the main thread.
void jx_message_bind_main_thread();
// 1 on the main thread, 0 on any other thread.
int jx_message_on_main_thread();
