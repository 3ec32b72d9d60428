// Hands a command record of a handle to the module bus.
#pragma once

#include "device/bus/AppMessage.h"

#include <QMutex>
#include <functional>

using MessagePoster = std::function<void(AppMessage&)>;

// Delivers `msg` through the poster a handle was given (tests divert records that way), read
// under `hookMutex`; without one, a request is also kept for resending after a reconnect before
// the logic module gets it.
void PostThroughHub(QMutex& hookMutex, const MessagePoster& poster, AppMessage& msg);
