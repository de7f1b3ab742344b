#include "lfw/mac/LPrintToFile.h"

#include "lfw/gen/LFileSave.h"
#include "platform/print/Print.h"
#include "platform/system/FileErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The file is copied in steps of this size, the stop looked at between them.
constexpr off_t kStep = off_t(8) << 20;

// Copies length bytes at offset from source to target at the same offset: the kernel's copy
// where it offers one between the two files (kernelCopy is cleared where it does not), else
// through a buffer. The number copied, -1 on an error (errno set).
ssize_t CopyStep(int source, int target, off_t offset, size_t length, bool& kernelCopy,
    std::vector<char>& buffer)
{
    if (kernelCopy) {
        loff_t in = offset, out = offset;
        const ssize_t n = ::copy_file_range(source, &in, target, &out, length, 0);
        if (n >= 0 || errno == EINTR)
            return n < 0 ? 0 : n;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP
            && errno != EBADF && errno != EPERM)
            return -1;
        kernelCopy = false;
    }
    buffer.resize(size_t(1) << 20);
    size_t copied = 0;
    while (copied < length) {
        const ssize_t got = ::pread(source, buffer.data(), std::min(buffer.size(), length - copied),
            offset + off_t(copied));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::pwrite(target, buffer.data() + put, size_t(got - put),
                offset + off_t(copied) + off_t(put));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = EIO;
                return -1;
            }
            put += n;
        }
        copied += size_t(got);
    }
    return ssize_t(copied);
}

// The file's name as the print's messages show it.
std::string Shown(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return "”" + (slash == std::string::npos ? path : path.substr(slash + 1)) + "”";
}

// Why the file could not be written, as the print's failures are told.
std::string Reason(const LFileSave& save, const std::string& path, int error)
{
    std::string text = save.GetProblemText();
    if (!text.empty()) {
        // A sentence of its own in the save's words, following the colon.
        if (text[0] >= 'A' && text[0] <= 'Z')
            text[0] = char(text[0] - 'A' + 'a');
        return platform::print::FailureText(text);
    }
    if (error)
        return platform::print::FailureText(platform::system::FileErrorReasonInSentence(error)
            + ", så " + Shown(path) + " kunde inte skrivas.");
    return platform::print::FailureText(Shown(path) + " kunde inte skrivas.");
}

} // namespace

std::string LPrintToFileWrite(
    int source, const std::string& path, const std::function<bool()>& stop, bool& stopped)
{
    stopped = false;
    struct stat st { };
    if (::fstat(source, &st) != 0)
        return platform::print::FailureText(platform::system::FileErrorReasonInSentence(errno)
            + ", så utskriftsfilen kunde inte läsas.");
    LFileSave save;
    errno = 0;
    if (!save.Begin(path.c_str()))
        return Reason(save, path, errno);
    const int target = save.GetStream().GetDescriptor();
    bool kernelCopy = true;
    std::vector<char> buffer;
    off_t done = 0, flushed = 0;
    while (done < st.st_size) {
        if (stop()) {
            stopped = true;
            save.Discard();
            return "";
        }
        const ssize_t n = CopyStep(
            source, target, done, size_t(std::min(kStep, st.st_size - done)), kernelCopy, buffer);
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            save.NoteWriteError(error);
            save.Discard();
            return Reason(save, path, error);
        }
        // What was written goes to disk while the next step is copied, so that the file's flush
        // at its end is short and a stop is not kept waiting behind gigabytes; the step before
        // is waited for, which keeps the copy at the disk's pace.
        ::sync_file_range(target, done, n, SYNC_FILE_RANGE_WRITE);
        if (done > flushed
            && ::sync_file_range(target, flushed, done - flushed,
                   SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)
                != 0
            && errno != ESPIPE && errno != EINVAL && errno != ENOSYS) {
            const int error = errno;
            save.NoteWriteError(error);
            save.Discard();
            return Reason(save, path, error);
        }
        flushed = done;
        done += n;
    }
    if (stop()) {
        stopped = true;
        save.Discard();
        return "";
    }
    if (!save.Commit())
        return Reason(save, path, 0);
    return "";
}
