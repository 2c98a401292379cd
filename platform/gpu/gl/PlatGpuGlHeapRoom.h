// Room in the C heap for the software rasteriser's frames.
//
// Mesa's software rasteriser keeps a frame's work in blocks of 64 KB that
// it takes from the C heap while the draws are made and gives back once
// the frame is drawn: one block for every change of textures, program or
// constants, about a hundred a frame in a stage, and the blocks of the
// frame before are often still held while the next one takes its own. A
// block the heap has to grow for lies on pages never touched, and the
// first touch of a page is a page fault (10 to 30 us on a virtual
// machine): a frame of play whose work outgrew every frame before took
// 10 to 40 ms more on its main thread, in the middle of a stage.
//
// So the device grows the heap ahead: a step at the end of each of its
// first frames, until the room is whole (well before play: the first frame
// does not wait for the whole room, which took 34 to 43 ms), and at the end
// of every frame that made resources (a scene's loading), where a frame is
// long already. It takes the room from the heap in blocks of the rasteriser's
// size, touches every page of them and gives them back; the frames that
// follow find touched free memory where their blocks land, in the holes a
// released scene left as on the top. The heap keeps that room: its top is
// given back to the system only beyond it, and the trim after a scene's
// release (PlatGpuGlResources.h) gives back the free memory beside it,
// holding the room's blocks while it runs: a trim of the room as well
// left stage 2's boss, whose bullets make the largest frames, to take a
// thousand faults (14 ms) in one frame, and every switch to fault the
// room in again.
#pragma once

#include <cstddef>

namespace plat::gl {

// The room kept: more than a stage's play was seen to take beyond what its
// loading left (28 MB fell short at stage 2's boss, by 430 to 2,300 page
// faults in one frame; 40 and 56 MB left at most 6).
inline constexpr std::size_t kGlHeapRoom = std::size_t(48) << 20;

// The room grows by this at the end of a frame: about 2 ms of page faults.
inline constexpr std::size_t kGlHeapRoomStep = std::size_t(2) << 20;

// Sets the heap to keep the room (the first time), then makes sure that
// `touched` bytes of touched free memory are in it (all of the room unless
// said). A run under the sanitizers, whose allocator holds freed memory
// back from reuse, keeps no room.
void GlKeepHeapRoom(std::size_t room = kGlHeapRoom, std::size_t touched = ~std::size_t(0));

// The room as a device grows it: a step a frame until whole.
class GlHeapRoomGrowth {
public:
    explicit GlHeapRoomGrowth(std::size_t room = kGlHeapRoom, std::size_t step = kGlHeapRoomStep)
        : room_(room), step_(step)
    {
    }
    // At the end of a frame: one step more while the room is not whole,
    // and after a frame that made resources (`loaded`), all it has reached
    // made sure of again.
    void AfterFrame(bool loaded);
    // How much of the room is touched so far.
    std::size_t Reached() const { return reached_; }

private:
    std::size_t room_, step_, reached_ = 0;
};

// Gives the heap's free pages back to the system (malloc_trim), all but
// `room` bytes of them, which the room's blocks hold while it runs.
void GlTrimHeapBesideRoom(std::size_t room = kGlHeapRoom);

}  // namespace plat::gl
