// The pictures of a project written at once at the program's end (VTProjectWriteAtOnce) that have
// no PNG bytes yet are written as PNGs stored without compression (platform/imageio/StoredPNG.h):
// encoding them finely would take seconds a picture, where a stored one costs little more than
// the copy, so that the file is written at the disk's speed. They are made in bands of a megabyte
// on threads of their own side by side, as many as the processors beside the writing thread and
// running as it runs (not below it as the encoder's workers do), a few bands ahead of that
// thread, which writes each band into the file as soon as it is made, in order, with one write,
// and sends what it wrote on to the disk every few dozen megabytes.
//
// The bytes made are never kept on the pictures: the encoder's workers go on making their fine
// bytes, and a project read from such a file has its pictures encoded again
// (VTKeepPictureBytes), so that the next save or autosave writes them finely.
#pragma once

#include "lfw/gen/LCountedPtr.h"
#include "lfw/gen/LProcess.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class VTCountableImageBuffer;
class VTProject;

class VTStoredPictures {
public:
    // Starts making the pictures of the project that are to be stored, in the order the project's
    // writer meets them (a picture shown twice is made twice). With the descriptor of the file
    // they are written into, what is written is sent on to the disk as the writing goes on.
    explicit VTStoredPictures(VTProject& project, int descriptor = -1);
    // Stops making what is left and waits for the threads.
    ~VTStoredPictures();
    VTStoredPictures(const VTStoredPictures&) = delete;
    VTStoredPictures& operator=(const VTStoredPictures&) = delete;

    // Whether the picture would be stored: it has pixels of B8G8R8A8 and no PNG bytes kept.
    static bool ToBeStored(const VTCountableImageBuffer& picture);

    // While one lives, the project's writer on the thread writes the pictures through stored.
    class Here {
    public:
        explicit Here(VTStoredPictures& stored);
        ~Here();
        Here(const Here&) = delete;
        Here& operator=(const Here&) = delete;

    private:
        VTStoredPictures* fOuter;
    };
    // The one in use on the calling thread; null when none is.
    static VTStoredPictures* InUse();

    // Whether the picture is the next one made here.
    bool IsNext(const VTCountableImageBuffer& picture) const;
    // Writes the next picture's PNG bytes through write, piece by piece as they are made: 0; 1
    // when the process asked to stop; 2 when a write failed or no memory could be had for a
    // band (no error text set: the caller names the failure). Not to be called again after a
    // failure.
    using Write = std::function<bool(const void* bytes, size_t length)>;
    LProcessResult WriteNext(LProcessInterface& process, const Write& write);

    // Writes a picture's bytes made before (its PNG bytes kept) through write as the stored
    // pictures' are written: a band's size at a time (a write of tens of megabytes at once took
    // ten times as long as the same bytes a megabyte at a time), sent on to the disk as they go.
    // False when a write failed.
    bool WriteInPieces(const void* bytes, size_t length, const Write& write);

    struct Shared;

private:
    void WriteOut(size_t written);

    std::shared_ptr<Shared> fShared;
    std::vector<std::thread> fThreads;
    int fDescriptor;
    int64_t fSent = 0; // the file up to here has been sent on to the disk
    size_t fUnsent = 0; // bytes of pictures written since
};
