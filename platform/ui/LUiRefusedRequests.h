// Requests the display refuses. Another program may destroy a window of ours at any moment (a
// tool's or a window manager's forced close); until GDK has read of its end, what is asked of that
// window is refused. GDK ends the program at a refusal that none of its traps covers; from
// LUiTakeRefusedRequests on, such a refusal is told on stderr and the program goes on, while GDK's
// traps keep their errors as before. Main thread only.
#pragma once

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GdkWindow GdkWindow;

// Takes the refusals of the display (an X11 one; others are left alone). Once.
void LUiTakeRefusedRequests(GdkDisplay* display);

// A window's origin on the screen in points, asked of the display. False when the display refuses:
// the window was destroyed by another program and GDK has not read of it yet (the events the window
// had before it went are still being handled).
bool LUiWindowOrigin(GdkWindow* window, int& x, int& y);
