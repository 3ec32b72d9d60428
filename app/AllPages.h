// The pages of every subsystem, registered with the main window before it is built: the program
// and the tests that walk the whole client register the same set.
#pragma once

void RegisterAllPages();
