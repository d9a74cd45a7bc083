#pragma once
// A library is loaded once in a child process before this process loads it. The loader trusts
// what a library's file holds: it relocates from the dynamic section and runs the constructors
// it finds, so a file whose data stops early (a copy interrupted after its size was set, zeros
// to its end) ends the process that loads it. A child that dies on it ends nothing else.

#include <cstdint>
#include <string>

namespace zpPlatform
{

// How long a trial may take before the child is ended and the library refused, in the
// platform clock's milliseconds.
constexpr uint32_t kTrialLoadTimeoutMs = 20000;

// Loads the library at `path` in a child process that then ends. Returns "" when the loader
// came back in the child (whether it loaded the library or refused it with a text of its own);
// otherwise what ended the child or that it did not finish in time, as a text that follows the
// file's name.
std::string TrialLoadProblem(const std::string& path);

} // namespace zpPlatform
