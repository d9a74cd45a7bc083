#pragma once

#include <stdexcept>
#include <string>

// A precondition of the program's own code that did not hold. The message names the failed
// condition, the function that tested it and where: "Precondition failure: %s in %s() at %s:%d".
class zpPrecondException : public std::runtime_error
{
public:
    // function is the qualified name of the function that tested the precondition, file and line
    // where it did (__FILE__, __LINE__).
    zpPrecondException(const std::string& failure, const char* function, const char* file, int line);
};
