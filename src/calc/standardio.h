// numora-calc's standard input and output as plain descriptors: reads take what is
// there, writes go out whole, and every failure comes back as an errno value.
#pragma once

#include "calc/linereader.h"

#include <cstddef>
#include <string>

namespace numora {

// One read of standard input: what is available, waiting only when nothing is.
ReadResult readInput(char* data, std::size_t room);

// True when a read of standard input would return at once. Where that cannot be asked
// the answer is false, so that results go out before every read.
bool inputWaiting();

// Standard input is an interactive console (Windows), where Ctrl-Z ends the input.
bool inputIsConsole();

// Writes all `size` bytes to standard output: 0, or the errno value of the failure.
int writeOutput(const char* data, std::size_t size);

// Closes standard output, which may report a failure of writes already made.
int closeOutput();

// Writes a message to standard error; there is nowhere to report its own failure.
void writeMessage(const std::string& message);

// The write error of a reader that went away; the end of the results is then quiet.
bool readerHasGone(int error);

std::string describeError(int error);

} // namespace numora
