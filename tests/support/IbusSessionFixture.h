// A private input method framework for tests: a session bus and an IBus
// daemon (no panel, no X) started in a temporary folder that is also their
// home, so that nothing of the user's or of another test is shared. The
// test process is pointed at the daemon through IBUS_ADDRESS. The Japanese
// engine (anthy) is set to start in hiragana and to report its typing and
// segment modes.
#pragma once

#include <sys/types.h>

#include <string>

class IbusSession {
public:
    ~IbusSession();
    // Starts the bus and the daemon and waits (bounded) for the daemon's
    // socket; false with what never came in `why`.
    bool Start(std::string* why);
    // Stops the daemon where it is (it answers nothing until Stop).
    void Freeze();
    // Ends both by their process ids and removes the folder.
    void Stop();
    const std::string& Address() const { return address_; }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::string address_;
    pid_t bus_ = -1;
    pid_t daemon_ = -1;
};

// An address where no daemon answers, in a folder of its own.
std::string IbusAddressOfNoDaemon();
