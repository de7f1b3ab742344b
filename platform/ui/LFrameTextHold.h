// The window's thread holds the text lock (platform/system/TextLock.h) while GTK paints a frame:
// from the frame's first phase until its last, through the layout of widgets (their texts
// measured) and the paint of their labels. GTK draws with Pango and cairo there without the
// lock, and a worker drawing texts meanwhile (a print's pages) would meet it in cairo's shared
// bookkeeping of fonts, which aborts the program now and then. The program's own views draw
// their texts taking the lock per text, as before: the hold is let go of for their paint (a
// paint that waits for a worker's text parks there, MainThreadGate.h), and whenever the loop
// waits for events.
#pragma once

// Main thread: frames are held from now on (Install), or no more (Remove, letting go of a hold).
void LFrameTextHoldInstall();
void LFrameTextHoldRemove();

// Main thread: lets go of the frame's hold, if any; before a wait of the loop.
void LFrameTextHoldLetGo();

// A paint of the program's own view inside a frame: the hold is let go of for as long as the
// object lives and taken again after it.
class LFrameTextHoldSuspended {
public:
    LFrameTextHoldSuspended();
    ~LFrameTextHoldSuspended();
    LFrameTextHoldSuspended(const LFrameTextHoldSuspended&) = delete;
    LFrameTextHoldSuspended& operator=(const LFrameTextHoldSuspended&) = delete;

private:
    bool fHeld = false;
};
