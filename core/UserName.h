// User names become folder names and table names: only names that are safe in both pass.
#pragma once

#include <QString>

// False for an empty name, ".", one holding "/", "\", "..", a control character, or more
// than 255 bytes of UTF-8.
bool IsValidUserName(const QString& name);
