// The engine's own client of the desktop's input method framework (IBus):
// one input context that receives the composition with its attributes,
// the candidate list, the engine's modes (from its properties) and the
// committed text, and that hands the framework the keys typed.
//
// Everything runs on the main thread: replies and signals are taken when
// the message pump calls IbusPump, which never waits. Every call to the
// framework carries a time limit; a daemon that goes away, or leaves a
// key unanswered past the limit, is given up (the sink's lost) and looked
// for again at the next IbusConnect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// What the client learnt; texts are UTF-8, positions in characters.
struct IbusState {
    std::string engine;       // the engine of the input context; empty before it is known
    std::string preedit;      // the composition
    std::int32_t cursor = 0;  // its cursor
    // The clause being converted ([start, end) in characters), from the
    // preedit's background attribute; start == end when none is marked.
    std::int32_t clauseStart = 0, clauseEnd = 0;
    bool tableVisible = false;
    std::vector<std::string> candidates;
    std::uint32_t tableCursor = 0, pageSize = 0;
    // The checked entries of the engine's mode menus, by menu
    // ("InputMode" -> "InputMode.Hiragana").
    std::string inputMode, typingMode, segmentMode;
};

// Receives the client's news, on the main thread, from IbusPump.
struct IbusSink {
    void (*changed)() = nullptr;                        // the state changed
    void (*commit)(const std::string& utf8) = nullptr;  // text to type into the program
    void (*lost)() = nullptr;                           // the daemon went away
};

// Connects to the daemon the environment or the framework's address file
// names and makes the input context (focused, with the preedit, lookup
// table, property and focus capabilities). The framework's client library
// and GLib's are opened at the first call where an address may be found
// (the environment names one, or the address folder holds a file): where
// none can be, they are not opened. Waits at most a fixed bound; false
// (with the reason in `why`) when there is no address, a library cannot be
// opened or no daemon answered in time. A connected client stays as it is.
bool IbusConnect(const IbusSink& sink, std::string* why);
bool IbusConnected();
void IbusDisconnect();
// Takes the replies and signals that have come, without waiting.
void IbusPump();
const IbusState& IbusCurrent();

// Hands a key to the engine (X key symbol, modifier mask with the release
// bit for a key release). A key the engine does not take comes back
// through the sink's commit as its character, if it has one.
void IbusKey(std::uint32_t keyval, std::uint32_t state);
// Drops the composition.
void IbusReset();
// Checks an entry of the engine's mode menus ("InputMode.Katakana").
void IbusActivateProperty(const char* name);
// Tells the daemon which engine the input context uses ("anthy").
void IbusSetEngine(const char* name);

}  // namespace plat
