// Diagnostics category of the media pipeline (defined with the display manager).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)
