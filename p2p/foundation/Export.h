// Marks what the shared library libzelkio shows to its users; everything else is compiled hidden.
#pragma once

#define ZELKIO_EXPORT __attribute__((visibility("default")))
