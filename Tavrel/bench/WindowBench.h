#pragma once
// The start and the event pumping shared by the benchmarks that drive real windows.

namespace zpWindowBench
{

// Starts the toolkit with the program's application object as the program does: no assertion
// dialogs, a silent log, the PNG and resource handlers, and an active event loop. False when
// there is no display to open.
bool StartToolkit(const char* programPath);

// Runs the events the toolkit has waiting, and the destruction of windows scheduled for idle time.
void Settle();

// The processor time the X server the toolkit draws on has spent so far, in seconds: the time its
// threads ran, user and system, as the kernel accounts it. Negative when it cannot be read (the
// server runs on another machine, or is not this user's to read).
double XServerSeconds();

// Waits until the X server has carried out every request sent to it so far.
void SyncWithXServer();

// Runs the benchmarks the command line selects.
int RunBenchmarks(int argc, char** argv);

} // namespace zpWindowBench
