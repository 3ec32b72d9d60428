// Diagnostics of the Quillon plugin (debug output only).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcQuillon)
