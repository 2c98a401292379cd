// The engine's diagnostic log: one Shift_JIS HTML file, written only when
// the configuration names one, and a mirror of its lines on standard error
// when that is asked for. Every writer takes the log lock, so any
// thread may log; while no log is open every writer returns at once.
#pragma once

#include "KestTypes.h"

class KestLog {
public:
    // Configuration: the log is "<name>.html" in the program's folder.
    static void SetLogFile(const char* name);
    static void EnableConsole();
    // Mirrors every line of the log to standard error in UTF-8 from the
    // next Open to Close, with or without a log file.
    static void EnableStderr();

    static void Open();
    static void Close();
    static bool IsOpen();

    static void WriteHeading(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void WriteBlue(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void WriteRed(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void WriteGreen(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void WriteBold(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Write(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void NewLine();

    // A failure a person must hear of even without a log: a red line and a
    // line break in the log when one is open, otherwise the text on
    // standard error.
    static void WriteFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // The system report: the whole section, and its parts.
    static void WriteSystemInformation();
    static void WriteOSInformation();
    static void WriteDriveInformation();
    static void WriteMemoryInformation();
    static void WritePathInformation();
    static void WriteDisplayInformation();
};
