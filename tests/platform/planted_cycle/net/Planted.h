// A wrong-way include for the include-order check to catch.
#pragma once

#include "platform/window/PlatMessageBox.h"
