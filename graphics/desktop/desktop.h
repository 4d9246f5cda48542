// What desktop/'s three parts say to each other about the process's end: the window loop, the
// print queue, and the ways the process ends. Only desktop/ includes it.
#ifndef DESKTOP_H
#define DESKTOP_H

#include <cstddef>

// window_loop.cpp: at the program's normal end, stops the window thread and lets the backend
// close the window (the process's end takes it instead while a modal loop holds the thread).
void stop_window_loop();

// window_loop.cpp: on the window thread, whose display went away in the end: has the end go on
// without it, and never returns.
[[noreturn]] void stop_for_good();

// print_queue.cpp: at the program's normal end, while the window still answers, lets the prints
// asked for reach the print system, for a few seconds at most, and says so when some did not.
void finish_prints();

// print_queue.cpp: the prints asked for and not yet handed over, the one under way included.
std::size_t prints_left();

// process_end.cpp: from host_start, once the window is up: the normal end's handlers, in order.
void arm_normal_end();

#endif  // DESKTOP_H
