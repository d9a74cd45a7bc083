/*
 * Hands the command line and standard streams to RunTool, whose result becomes the exit code.
 */
#include "tool.h"

#include <iostream>

int main(int argc, char* argv[])
{
    return TroipPasswd::RunTool(argc, argv, std::cout, std::cerr);
}
