// Scripted runs: a frame limit and scripted input, for tests and headless
// runs of the whole program.
//
// KEST_FRAMES=N: after the N-th frame the main window is sent the close
// message, so the program ends along its normal path. While the program
// is inactive, each pass of the engine's wait counts as a frame, for the
// limit and for the script's events.
// KEST_INPUT=FILE: key presses and other events at given frames, from a
// regular file of at most 16 MiB (anything else is refused with a line on
// standard error and the run goes on without a script). One event a line, "#" starts a comment:
//     <frame> down <key>       key pressed (a key-down message, key held)
//     <frame> up <key>         key released
//     <frame> press <key>      down and up
//     <frame> text <chars>     character messages, one per Shift-JIS byte
//     <frame> edit <start> <length> [<chars>]
//                              an input method's composition as the system
//                              reports it: the text, and the clause being
//                              converted (start and length in characters),
//                              or with length -1 the cursor at start; no
//                              text ends the composition
//     <frame> activate <0|1>   the program loses or gains the focus
//     <frame> close            the window's close button
// KEST_LOG=NAME: the engine writes its log "NAME.html" even when the game
// names none, so that a whole run can be checked afterwards.
// KEST_LOG=-: the log's lines go to standard error in UTF-8 as the engine
// runs (beside the file, when the game names one).
// Keys are named as in PlatKeys ("Escape", "F1", "Z", "Up", "Space" ...).
// An event of frame F is delivered by the first message pump after F
// frames have ended (frame 0: before the first frame).
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// The engine calls this once at the end of every frame.
void FrameTick();
// The engine calls this once for each pass of its message pump's wait
// while the program is inactive: no frame runs, but the script's frames
// and the frame limit count it as one, so that a script's "activate 0" is
// followed by its later events and a limited run still ends.
void IdleTick();

// The same seams for test code; they replace what the environment says.
void SetFrameLimit(std::uint32_t frames);  // 0: none
// Parses a script; false (and nothing loaded) on a line it cannot read,
// with the line's number in `errorLine`.
bool LoadInputScript(const std::string& text, int* errorLine = nullptr);
void ResetScript();

// The largest script file read (bytes); a larger one is refused whole.
inline constexpr std::uint64_t kMaxScriptBytes = 16u << 20;
// Loads the script file KEST_INPUT names (an OS path). Only a regular file
// of at most kMaxScriptBytes is read, and opening it never waits (a FIFO or
// a device is refused at once); false, nothing loaded and the reason in
// `problem` (the line said on standard error after "KEST_INPUT: ") when it
// is refused or holds a line that cannot be read.
bool LoadInputScriptFile(const std::string& path, std::string* problem);

// The log name KEST_LOG gives; empty when none or "-".
std::string ScriptedLogName();
// Whether KEST_LOG asks for the log on standard error.
bool ScriptedLogToStderr();

// Called by the message pump: reads the environment once, then delivers
// the events that are due.
void DeliverScriptedEvents();

}  // namespace plat
