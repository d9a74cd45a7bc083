#pragma once
// The threads the HTTP library runs its handlers and tasks on. The program starts them instead of
// the library, so that a failure escaping one of the library's own handlers (a reply it cannot
// take) ends that handler and not the process: the library's threads would end the process.

namespace zpFactory::HttpThreads
{

// Starts the threads once, before the library's first request or server; later calls do nothing.
// Where the library's pool was already started by then, its own threads stay, and the debug log
// says so.
void Start();

} // namespace zpFactory::HttpThreads
