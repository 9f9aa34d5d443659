#pragma once

// What the program sets up around its window, shared by the program and
// its benchmark so that both measure the same thing.

// Before the application object exists: the step timer's 1 ms ticks need
// sub-millisecond wake-ups, which Qt's own event dispatcher gives; the GLib
// one rounds every wait up to whole milliseconds and so drops ticks. A
// choice already made in the environment is kept.
void PrepareEventLoop();

// Once the application object exists: the classic widget style the layout
// was designed in, where a group box's caption sits in its frame line.
void ApplyDesignStyle();

// Once the application object exists: the program's icon for all its
// windows (built into the program itself, not into this library), and the
// name of its desktop entry, which lets a Wayland compositor show the same
// icon.
void ApplyWindowIcon();
