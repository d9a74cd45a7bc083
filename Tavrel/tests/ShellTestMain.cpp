// The main of the shell's window tests: the toolkit started with the program's application
// object, and the program's own XML resources loaded as the program loads them, when a window
// first asks for one.

#include "InitXmlResource.h"
#include "TavrelApp.h"
#include "WindowTest.h"

int main(int argc, char** argv)
{
    return WindowTest::RunWindowTests(argc, argv, {[] { return new TavrelApp; }, &InitXmlResourceOnFirstUse});
}
