// Why a write of a file failed, in Swedish: the one place where every save, autosave, export and
// print turns an errno, and the step of the write that met it, into words a person can act on.
//
//     FileStepText(FileStep::kWrite)   "Det gick inte att skriva filen."
//     FileErrorReason(EIO)             "Disken eller nätverksresursen svarade med ett in- eller
//                                      utmatningsfel"
//
// A reason is a clause without its full stop, to be followed by what could not be done ("..., så
// ”a.pdf” kunde inte sparas."). An errno without words of its own is named with its number.
//
// Standard library only; any thread.
#pragma once

#include <string>

namespace platform::system {

// The steps of writing a file through a temporary file beside it.
enum class FileStep {
    kCreate, // the target looked up, its folder opened, the temporary file made
    kWrite, // the bytes written and made durable
    kMove, // the temporary file put in the target's place
};

// "Det gick inte att skapa filen.", "... skriva filen." or "... flytta filen."
const char* FileStepText(FileStep step);

// Why a call failed with the errno, as a clause that begins a sentence ("Disken är full").
std::string FileErrorReason(int error);
// The same clause within a sentence, after a colon ("disken är full").
std::string FileErrorReasonInSentence(int error);

} // namespace platform::system
