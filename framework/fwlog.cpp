/*
 * Formats log lines and hands each to the capture, if one is set, or to the system's writer. The
 * other logging functions end in LogPrintfV, which filters by level, adds the level's name and
 * picks the destination. The minimum level and the capture sit in one state shared by every
 * caller.
 */
#include "fwlog.h"

#include <cstdio>
#include <cstring>

#include "plcore/baerr.h"

namespace {

struct LogState {
    LogLevel minimum = LOG_INFO;
    LogCaptureFunc capture = nullptr;
    void *captureData = nullptr;
};

LogState state;

const char *const kLevelNames[] = {"error", "warning", "info", "debug"};

} // namespace

void LogPrintfV(LogLevel level, const char *format, std::va_list arguments) {
    // Larger numbers are less severe: at minimum LOG_INFO (2), a LOG_DEBUG (3) line is dropped.
    if (level > state.minimum || !format) {
        return;
    }
    char line[1024];
    // The longest prefix, "warning: ", takes 9 characters, so the size left for the message stays
    // positive.
    const int prefix = std::snprintf(line, sizeof line, "%s: ", kLevelNames[level < 0 || level > LOG_DEBUG ? 0 : level]);
    std::vsnprintf(line + prefix, sizeof line - static_cast<std::size_t>(prefix), format, arguments);
    if (state.capture) {
        state.capture(level, line, state.captureData);
        return;
    }
    OsLogWrite(level, line);
}

void LogPrintf(LogLevel level, const char *format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    LogPrintfV(level, format, arguments);
    va_end(arguments);
}

void LogWarningText(const char *text) {
    if (!text) {
        return;
    }
    const std::size_t length = std::strlen(text);
    const int shown = static_cast<int>(length > 0 && text[length - 1] == '\n' ? length - 1 : length);
    // Passed as an argument, so a percent sign in the text prints as itself.
    LogPrintf(LOG_WARNING, "%.*s", shown, text);
}

void LogSetMinimumLevel(LogLevel level) { state.minimum = level; }

LogLevel LogMinimumLevel() { return state.minimum; }

void LogEngineError(LogLevel level, const char *what) {
    RzErrorInfo error = {0, 0};
    // Taken before the level is tested, so a dropped line still clears the pending error.
    RzErrorTake(&error);
    if (error.pluginId == 0 && error.code == 0) {
        LogPrintf(level, "%s (no engine error pending)", what ? what : "");
    } else {
        LogPrintf(level, "%s: engine error 0x%x, code 0x%x", what ? what : "", static_cast<unsigned>(error.pluginId),
                  static_cast<unsigned>(error.code));
    }
}

// The previous data pointer is not returned; whoever restores a capture must supply it again.
LogCaptureFunc LogSetCapture(LogCaptureFunc capture, void *data) {
    const LogCaptureFunc previous = state.capture;
    state.capture = capture;
    state.captureData = data;
    return previous;
}
