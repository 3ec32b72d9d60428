// Diagnostics of the application core (start-up, context, crash handler).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)
