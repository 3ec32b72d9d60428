/*
 * Defines the logging category that the device plugins' diagnostic output is filed under.
 */
#include "PluginLog.h"

Q_LOGGING_CATEGORY(lcPlugin, "vistrel.plugin")
