// The main of the shell's window tests: the toolkit started with the program's application
// object, and the program's own XML resources beside the toolkit's handlers.

#include "InitXmlResource.h"
#include "TavrelApp.h"
#include "WindowTest.h"
#include "zpCPropertyGridXmlHandler.h"

#include <wx/xrc/xmlres.h>

int main(int argc, char** argv)
{
    return WindowTest::RunWindowTests(argc, argv,
                                      {[] { return new TavrelApp; },
                                       []
                                       {
                                           InitXmlResource();
                                           wxXmlResource::Get()->AddHandler(new zpCPropertyGridXmlHandler);
                                       }});
}
