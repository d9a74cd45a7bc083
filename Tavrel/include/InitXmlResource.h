#pragma once

// Registers the program's built-in XML resource files in the in-memory file system and loads
// them into the global resource object, after which every resource name used by the program
// resolves. Called once, after the standard resource handlers are registered.
void InitXmlResource();

// Puts the program's resources, with the toolkit's handlers and the program's own, off until a
// window first asks for one (Resources::LoadOnFirstUse): the start-up shows none of them.
void InitXmlResourceOnFirstUse();
