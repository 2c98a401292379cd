// Screens compared with reference pictures kept beside the test: the share
// of pixels that differ by more than a tolerance in any channel. With
// KEST_WRITE_REFERENCES=DIR set, the shot is written to DIR/<name> instead,
// to be looked at and kept as the new reference.
#pragma once

#include <string>

#include "GameDrawRecorder.h"

// The share of pixels of `shot` whose red, green or blue differs from the
// reference PNG's by more than `tolerance`; 1.0 when the reference is
// missing, unreadable or of another size.
// A path under the source tree's tests/ folder. The folder comes from the
// build, not from __FILE__, which a compiler cache or a prefix map may have
// made relative to a build folder the tests do not run in.
std::string TestSourcePath(const std::string& relative);

// The one folder of the end-to-end runs' reference pictures.
std::string E2eReferenceFolder();

double GameShotDiffering(const GameShot& shot, const std::string& referencePath, int tolerance);

// Checks the shot against folder/name (under 2% of the pixels off by more
// than 48), or writes it when KEST_WRITE_REFERENCES is set. A shot that
// fails is kept for a look in a folder of the test's own in the temporary
// folder, orvellis-shots-<suite>.<test>-XXXXXX, which the failure names.
void ExpectLooksLike(const GameShot& shot, const std::string& folder, const std::string& name);
