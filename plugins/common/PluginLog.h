// Diagnostics of the device plugins (debug output only; never a password).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlugin)
