// Diagnostics category of the device command layer (hub, modules, plugin host, handles).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDevice)
