#pragma once

// Registers the program's built-in XML resource files in the in-memory file system and loads
// them into the global resource object, after which every resource name used by the program
// resolves. Called once at start-up, after the standard resource handlers are registered.
void InitXmlResource();
