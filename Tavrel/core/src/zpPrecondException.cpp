/*
 * Puts the failed condition and its place into the exception's text, as in "Precondition failure:
 * x in f() at a.cpp:12".
 */
#include "zpPrecondException.h"

namespace
{
std::string FormatFailure(const std::string& failure, const char* function, const char* file, int line)
{
    return "Precondition failure: " + failure + " in " + function + "() at " + file + ":" +
           std::to_string(line);
}
} // namespace

zpPrecondException::zpPrecondException(const std::string& failure, const char* function, const char* file,
                                       int line)
    : std::runtime_error(FormatFailure(failure, function, file, line))
{
}
