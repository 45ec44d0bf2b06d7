// numora-calc's input when a person types it at a terminal: a prompt, line editing and a
// history of the session's lines, through libedit. Pipes and files never come here.
#pragma once

#include "calc/linereader.h"

#include <memory>
#include <string>

namespace numora {

class TerminalInput {
public:
    virtual ~TerminalInput() = default;
    // Shows the prompt and waits for the next line, which is handed out as LineReader
    // hands out a line (without its line end, cut at a zero byte); Got::end when the user
    // ends the session (Ctrl-D on an empty line) or the terminal goes away.
    virtual LineReader::Got next(std::string& line) = 0;
};

// The editor on standard input when that is a terminal and this system has one; null
// otherwise, and the input is read as a stream.
std::unique_ptr<TerminalInput> openTerminalInput();

} // namespace numora
