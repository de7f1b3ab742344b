/*
 * Turns the step of a file write and an errno into the Swedish text shown to a person.
 * FileStepText gives a whole sentence for each step. FileErrorReason gives a capitalised clause
 * for the errnos it knows, several related errnos sharing one wording, and names any other errno
 * by its symbolic name and number. FileErrorReasonInSentence takes that clause and lower-cases its
 * first letter so it can follow a colon.
 */
#include "platform/system/FileErrors.h"

#include <cerrno>
#include <cstring>

namespace platform::system {

const char* FileStepText(FileStep step)
{
    switch (step) {
    case FileStep::kCreate:
        return "Det gick inte att skapa filen.";
    case FileStep::kWrite:
        return "Det gick inte att skriva filen.";
    case FileStep::kMove:
        return "Det gick inte att flytta filen.";
    }
    // Reached only for a value outside the three enumerators, such as an int cast to FileStep; it
    // gets the write step's text.
    return "Det gick inte att skriva filen.";
}

// Every reason begins with a letter of ASCII, so that it is lower-cased by its first byte.
std::string FileErrorReason(int error)
{
    switch (error) {
    case ENOSPC:
    // A quota that is used up is reported with the same words as a full disk.
    case EDQUOT:
        return "Disken är full";
    case EFBIG:
        return "Filen blir större än den största filstorlek som får skrivas här";
    case EIO:
        return "Disken eller nätverksresursen svarade med ett in- eller utmatningsfel";
    case ESTALE:
        return "Nätverksresursen känner inte längre igen filen eller mappen (den kan ha tagits "
               "bort eller flyttats på servern)";
    case ENOTCONN:
        return "Anslutningen till nätverksresursen är bruten";
    case ETIMEDOUT:
        return "Nätverksresursen svarade inte i tid";
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
        return "Nätverksresursens server går inte att nå";
    case EROFS:
        return "Disken eller nätverksresursen är skrivskyddad";
    case EACCES:
    case EPERM:
        return "Du har inte behörighet till filen eller mappen";
    case ENOENT:
    case ENOTDIR:
        return "Filen eller mappen finns inte längre";
    case EISDIR:
        return "Det är en mapp, ingen fil";
    case ELOOP:
        return "Sökvägen har för många symboliska länkar";
    case ENAMETOOLONG:
        return "Namnet eller sökvägen är för lång";
    case EBUSY:
    case ETXTBSY:
        return "Filen används av ett annat program";
    case ENOMEM:
        return "Det finns inte tillräckligt med minne";
    case EMFILE:
    case ENFILE:
        return "Programmet har för många filer öppna";
    case EOPNOTSUPP:
    case ENOSYS:
        return "Disken eller nätverksresursen klarar inte det som behövs för att spara";
    case ECANCELED:
        return "Programmet avslutas";
    case EINTR:
    case EAGAIN:
        return "Arbetet avbröts";
    default:
        break;
    }
    // Only positive numbers are passed to glibc's strerrorname_np, which gives null for a number
    // it has no name for. For example, 9999 gives "Systemet svarade med felet nummer (9999)", and
    // zero or a negative error always takes "nummer".
    const char* name = error > 0 ? strerrorname_np(error) : nullptr;
    return std::string("Systemet svarade med felet ") + (name ? name : "nummer") + " ("
        + std::to_string(error) + ")";
}

std::string FileErrorReasonInSentence(int error)
{
    std::string reason = FileErrorReason(error);
    // Only the bytes 'A' to 'Z' are shifted, whatever the locale: "Disken är full" becomes "disken
    // är full", and an empty reason is returned as it is.
    if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z')
        reason[0] = char(reason[0] - 'A' + 'a');
    return reason;
}

} // namespace platform::system
