/*
 * Returns KEST_VERSION as the number and KEST_VERSION_TEXT as the text.
 */
#include "KestVersion.h"

u32 KestVersion::GetNumber()
{
    return KEST_VERSION;
}

const char* KestVersion::GetText()
{
    return KEST_VERSION_TEXT;
}
