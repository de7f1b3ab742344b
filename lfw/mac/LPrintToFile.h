// The print-to-file printer's file, written by the program itself: the finished print document
// is copied into a temporary file beside the file the user chose (LFileSave), which goes to disk
// as it is written and is renamed over the chosen name only once it is whole and durable. Until
// then the chosen name holds what it held before (nothing, or the user's earlier file, untouched),
// and a print that is stopped, or cut short by the program's end, leaves nothing behind.
#pragma once

#include <functional>
#include <string>

// Copies the whole file open at source (read from its start, not moved) to path, from any
// thread. Asks stopped between steps of some megabytes and ends soon after it says yes: the
// temporary file is then removed and stopped is set. Answers "" when the file is in place, else
// the reason it is not, in Swedish, as the print's failures are told.
std::string LPrintToFileWrite(
    int source, const std::string& path, const std::function<bool()>& stop, bool& stopped);
