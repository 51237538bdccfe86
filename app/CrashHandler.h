#pragma once

// Crash reports: on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) of any thread,
// writes ./crash_dump/<yyyy_MM_dd_hh_mm_ss>_teacher_v_<product version>.dmp (or
// ..._teacher_vUnknow.dmp without a version) below the working directory, or in the folder
// SetCrashDumpFolder names, then lets the signal's default action end the process.

#include <cstddef>
#include <ctime>

// Installs the handler. Call first in main: everything the handler needs at crash time
// (the version part of the file name, the local-time offset, the unwinder) is prepared here.
void InstallCrashHandler();

// Writes the reports into `folder` (created at the crash when missing) instead of
// ./crash_dump/; a path too long for the handler's buffer is ignored.
void SetCrashDumpFolder(const char* folder);

// Report file name for a crash at `when` (local time, with `utcOffsetSeconds` east of UTC):
// "yyyy_MM_dd_hh_mm_ss" followed by `suffix`. Writes at most `size` bytes including the
// terminating zero; async-signal-safe.
void FormatCrashFileName(char* out, size_t size, time_t when, long utcOffsetSeconds, const char* suffix);
