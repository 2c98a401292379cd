// What the Kest3D source files share among themselves.
#pragma once

#include "Kest3D.h"
#include "KestLog.h"

namespace kest3d {

// The fixed display-format list, in enumeration order.
extern const plat::GpuFormat kDisplayFormats[KEST_DISPLAY_FORMAT_COUNT];

// Log lines: each entry followed by a line break.
#define KEST3D_LINE(level, ...)      \
    do {                             \
        KestLog::level(__VA_ARGS__); \
        KestLog::NewLine();          \
    } while (0)

// The message box of the system, with the device in dialog-box mode around it.
void ShowBox(const char* caption, const char* text);

// The device-part lines of the capability report.
void ReportDeviceCaps(const KestCaps& caps);

// Makes the event and the occlusion query; a failure logs and leaves null.
void CreateQueries();
void ReleaseQueries();

}  // namespace kest3d
