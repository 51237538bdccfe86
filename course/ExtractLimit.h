#pragma once

// How much one extraction may write: [course] extract_limit_mb of config/interface.ini.

#include <QString>

// Used when the setting is absent or not a positive number: far above any courseware package.
const unsigned long long kDefaultExtractLimitMb = 512;

// The limit in bytes read from the given settings file (no file: the default).
unsigned long long ExtractLimitBytes(const QString& settingsFile);

// The limit from config/interface.ini beside the program.
unsigned long long ProgramExtractLimitBytes();
