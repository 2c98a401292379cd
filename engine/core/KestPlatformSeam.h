// The one seam through which a game on the engine reaches the platform
// layer itself, for what the system has the game do beside the engine:
// its own data files, read and written directly beside the program (never
// through the file layer or the pack), the folder lock that keeps two
// copies of the program from writing one file at once, and the flags and
// answers of KestSystem::MessageBox. Everything else a game does goes
// through the engine's classes.
//
// It takes in only the platform's narrow headers of those few things (no
// header of the file layer's writes, times and names, nor of the message
// box's recorder and window), so that nothing else of the platform is in
// reach of a file that includes the seam.
#pragma once

#include "platform/os/PlatFileRead.h"
#include "platform/os/PlatOutsideFile.h"
#include "platform/window/PlatBoxTypes.h"

namespace KestSeam {

// Files beside the program.
using plat::CloseFile;
using plat::FileHandle;
using plat::FolderLock;
using plat::GetFileSize;
using plat::kFolderLockWaitMs;
using plat::kInvalidFile;
using plat::MoveOutsideFileAside;
using plat::OpenExisting;
using plat::ReadFile;
using plat::ReadOutsideFile;
using plat::RemoveLeftOverTemporaries;
using plat::ReplaceOutsideFile;

// Message boxes.
using plat::kAnswerYes;
using plat::kBoxIconError;
using plat::kBoxOk;
using plat::kBoxYesNo;

}  // namespace KestSeam
