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
// So the device grows the heap ahead: at the end of every frame that made
// resources (a scene's loading, the title's first frame among them), after
// the frame is in the window, where a frame is long already; a small step
// at the end of each of its first frames where none loaded; and in a
// stage's play a small step a frame of the pages beyond the heap's top
// (kGlHeapRoomHeadroom). It takes the room from the heap in blocks of
// the rasteriser's size, touches every page of them and gives them back;
// the frames that follow find touched free memory where their blocks land,
// in the holes a released scene left as on the top. The heap keeps that room: its top is
// given back to the system only beyond it, and the trim after a scene's
// release (PlatGpuGlResources.h) gives back the free memory beside it,
// holding the room's blocks while it runs: a trim of the room as well
// left stage 2's boss, whose bullets make the largest frames, to take a
// thousand faults (14 ms) in one frame, and every switch to fault the
// room in again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::gl {

// The most room a scene's loading touches beyond the heap in use (a
// stage's), and the heap's pad at the top (the headroom below lies in it).
inline constexpr std::size_t kGlHeapRoom = std::size_t(48) << 20;

// The room of a light scene (the title's, the stories'), whose frames hold
// few blocks: 16 MB left the stages' play 9 to 14 frames of 900 to 1,100
// faults, and kept the title 30 MB smaller than the whole room.
inline constexpr std::size_t kGlHeapRoomLeast = std::size_t(24) << 20;

// The room a scene gets after its loading: this share (in fifths) of the
// heap in use then, between the two above. A stage's play makes frames as
// large as its loading (its pictures, models and pools): stage 1 holds
// 85 MB after its loading, stage 2 72 MB, the title 34 MB.
inline constexpr std::size_t kGlHeapRoomFifths = 3;

// The room grows by this at the end of a frame outside a loading: 40 pages,
// so that the growth alone never makes a frame of play one of more than 50
// page faults (a step of 2 MB was 512 faults, about 2 ms, in each of the
// title's first frames).
inline constexpr std::size_t kGlHeapRoomStep = std::size_t(160) << 10;

// The most a frame touches to make good the room a picture made in play
// took: one block, 16 pages, which with the other faults of a title frame
// (10 to 30) stays under the 50 of a burst.
inline constexpr std::size_t kGlHeapRoomMend = std::size_t(64) << 10;

// How far beyond the heap's top the touched pages are kept in a stage's
// play. A stage's play holds more than its loading left: at stage 2's boss,
// whose bullets make the largest frames, the heap held up to 55 MB more
// (the rasteriser's blocks of the frames its places still hold; holding the
// frames to two ahead of it changed nothing), rising over the stage's first
// minute and by up to 17 MB from one frame to the next. A room of the
// loading's share (42 MB) left 2 to 7 of its frames 400 to 2,000 page
// faults; 20 MB ahead of the top left one of 467; 24 MB none in two runs
// out of three and one of 547 in the third, where the heap rose by 32 MB
// in ten frames (32 MB ahead did no better). So at the end of each frame of
// a stage's play the device takes a block of this size from the heap,
// which the allocator cuts from the heap's top, and touches up to a step of
// its pages that were not touched yet.
inline constexpr std::size_t kGlHeapRoomHeadroom = std::size_t(24) << 20;

// A scene whose loading left this much of the heap in use is a stage, whose
// play keeps the touched pages ahead of the heap's top: the stages hold 69
// to 85 MB after their loading, the other scenes at most 45 MB (a weapon
// demo or a story that kept touching ahead held 20 MB more resident).
inline constexpr std::size_t kGlHeapRoomAheadFrom = std::size_t(56) << 20;

// Sets the heap to keep the room (the first time), then makes sure that
// `touched` bytes of touched free memory are in it (all of the room unless
// said). A run under the sanitizers, whose allocator holds freed memory
// back from reuse, keeps no room. Returns the end of the highest page it
// touched (0 for none).
std::uintptr_t GlKeepHeapRoom(std::size_t room = kGlHeapRoom, std::size_t touched = ~std::size_t(0));

// Takes the room's blocks from the heap, `room` bytes of them, and touches
// those with pages that are not resident, `fresh` bytes of such blocks at
// most (moving `*touched` past them); gives them back. True when every
// block of the room was resident or touched now.
bool GlMendHeapRoom(std::size_t room, std::size_t fresh, std::uintptr_t* touched);

// Takes a block of `bytes` from the heap and touches its pages that lie
// beyond `*touched`, `step` bytes of them at most, moving `*touched` past
// them; gives the block back.
void GlTouchAhead(std::size_t bytes, std::size_t step, std::uintptr_t* touched);

// The C heap's bytes in use (0 where that cannot be read).
std::size_t GlHeapInUse();

// The room as a device grows it: sized by the scene a frame that made
// resources loaded and touched in that frame, a step a frame until whole
// before any loading, and in a stage's play kept the headroom ahead of the
// heap's top, a step a frame.
class GlHeapRoomGrowth {
public:
    explicit GlHeapRoomGrowth(std::size_t room = kGlHeapRoom, std::size_t step = kGlHeapRoomStep,
                              std::size_t least = kGlHeapRoomLeast, std::size_t headroom = kGlHeapRoomHeadroom,
                              std::size_t aheadFrom = kGlHeapRoomAheadFrom)
        : room_(room),
          step_(step),
          least_(least < room ? least : room),
          headroom_(headroom),
          aheadFrom_(aheadFrom),
          size_(least_)
    {
    }
    // At the end of a frame: after a frame that made resources (`loaded`),
    // with `inUse` bytes of the heap in use, the size set again; the room's
    // first loading, or a scene's loading after the release of the scene
    // before (a trim after a release), touches all of it at once, in the
    // frame that loaded (long already), not a step a frame in the scene's
    // play. A frame of play that made a resource (a picture the title
    // shows a few frames on) took touched room for it: what that left
    // untouched, and what the room grew by, is touched a block a frame
    // after it (kGlHeapRoomMend); the room short of its size before any
    // loading grows a step a frame. And in a stage's play (`aheadFrom` in
    // use after its loading) the pages up to the headroom beyond the
    // heap's top are touched, a step a frame, again after a trim gave
    // pages back.
    void AfterFrame(bool loaded, std::size_t inUse = 0);
    // Gives the heap's free memory beside the room back to the system, now
    // or, while the room is short of its touched pages, once it is whole
    // again (a trim after no scene's release).
    void TrimWhenWhole();
    // How much of the room is touched so far, the size it grows to, and the
    // end of the highest page touched for it.
    std::size_t Reached() const { return reached_; }
    std::size_t Room() const { return size_; }
    std::uintptr_t Touched() const { return touched_; }

private:
    std::size_t room_, step_, least_, headroom_, aheadFrom_, size_, reached_ = 0;
    bool ahead_ = false, mending_ = false, trimDue_ = false;
    std::uintptr_t touched_ = 0;
    unsigned trims_ = 0;     // the trims when touched_ was set
    unsigned releases_ = 0;  // the trims after a release when the room was last sized
};

// Gives the heap's free pages back to the system (malloc_trim), all but
// `room` bytes of them, which the room's blocks hold while it runs;
// `released` for a trim after a scene's release, whose next loading is a
// scene's, not a picture made in play.
void GlTrimHeapBesideRoom(std::size_t room = kGlHeapRoom, bool released = true);

}  // namespace plat::gl
