// The check that the lock and change-password boxes make: the typed text against the stored
// password of the user who is logged in.
#pragma once

#include <QString>

// True when typed equals the current user's stored password exactly (case matters). False
// when no user is loaded or the stored text does not decipher.
bool MatchesCurrentUserPassword(const QString& typed);
