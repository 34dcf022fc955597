#pragma once
#include "log/logger.h"

// printf-style formatting into at most 1000 characters, then one Write. An
// empty result or a formatting error writes nothing and returns false. Never
// raises LoggerException.
bool WriteFormatted(ILogger& logger, const wchar_t* format, ...);
