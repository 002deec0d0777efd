// The one log channel above the engine: the framework, the game, the game's
// sound layer, the launcher and (through the report the framework installs)
// the input layer say here what went wrong
// (a refused input, an unknown class, a missing resource, a failed start),
// once, naming what failed. Lines go to the system's place for them (on
// Windows the debugger output and "quellgate.log" beside the program, on
// other systems standard error) unless a test captures them.
#ifndef FWLOG_H
#define FWLOG_H

#include <cstdarg>

enum LogLevel : int {
    LOG_ERROR = 0,    // something failed: what was asked for did not happen
    LOG_WARNING = 1,  // input refused or passed over; the program goes on
    LOG_INFO = 2,     // what the program did (a level loaded)
    LOG_DEBUG = 3,    // detail for a developer; not written unless asked for
};

// Formats one line (printf style; the newline is added) and writes it when
// the level is at or above the minimum. A line longer than 1023 characters
// is cut.
void LogPrintf(LogLevel level, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void LogPrintfV(LogLevel level, const char *format, std::va_list arguments);

// Writes text as one warning line, leaving out a closing newline: the log
// in the shape of a report function for a layer below that hands over whole
// lines (the input layer's debugger output).
void LogWarningText(const char *text);

// Lines below this level are dropped (LOG_INFO at start).
void LogSetMinimumLevel(LogLevel level);
LogLevel LogMinimumLevel();

// The engine's pending error, taken (cleared) and written as one line after
// `what` ("what: engine error <plug-in> <code>"); with no error pending the
// line says so. For calls into the engine that answered with a failure.
void LogEngineError(LogLevel level, const char *what);

// Test seam: while set, every line that passes the minimum level goes to the
// capture (and nowhere else). Returns the previous capture (null: none).
typedef void (*LogCaptureFunc)(LogLevel level, const char *line, void *data);
LogCaptureFunc LogSetCapture(LogCaptureFunc capture, void *data);

// What the system does with a line (os/win, os/posix).
void OsLogWrite(LogLevel level, const char *line);

#endif
