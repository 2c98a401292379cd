// The gl backend's device: OpenGL 3.3 core through SDL2. Its work is kept
// in three files: the device (targets, frames, draws), its fixed-function
// state and the programs that emulate it, and the resources it makes.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gpu/PlatGpuAdapter.h"
#include "platform/gpu/gl/PlatGpuGlEffect.h"
#include "platform/gpu/gl/PlatGpuGlHeapRoom.h"
#include "platform/gpu/gl/PlatGpuGlPresent.h"
#include "platform/gpu/gl/PlatGpuGlProgram.h"
#include "platform/gpu/gl/PlatGpuGlQueuedFrames.h"
#include "platform/gpu/gl/PlatGpuGlResources.h"
#include "platform/gpu/gl/PlatGpuGlWarmUp.h"
#include "platform/gpu/gl/PlatGpuGlWindowCopy.h"

namespace plat::gl {

// A program of the two shaders' sources; 0 when it does not link, its
// compile and link errors logged under `what`.
GLuint GlBuildProgram(const char* vertex, const char* fragment, const char* what);
// The raster state of the device's own full-target draws: no scissor,
// blending, culling, depth test or depth clamp, every colour channel
// written. Always the same, so the rasteriser's code for those draws is
// read back from Mesa's shader cache at every start.
void GlPlainRaster();
// The fixed-function program of a key (see PlatGpuGlProgram.h), its uniform
// block and samplers bound; 0 when it does not link.
GLuint GlMakeFixedProgram(const std::int32_t* key);

// Pre-transformed draws go through a square viewport centred on the target
// and about twice its size (a guard band): vertices a little off the target
// then lie inside the viewport, and the rasteriser takes their triangles as
// they are instead of clipping every piece of a draw one of them falls in.
// The scissor keeps the target's own rectangle. The square's side is a
// power of two and its centre the target's, so the scale to the square and
// the driver's scale back are exact: positions land where they would
// through a viewport of the target (interpolated colours may round one
// step apart on a few pixels).
struct GlGuardBand {
    GLint x, y;  // the viewport's origin in the target
    GLsizei side;
};

// The GL copies a draw's vertices and indices have (0: none, they stream)
// and the memory each copy mirrors.
struct GlResident {
    GLuint vertices = 0;
    const std::uint8_t* vertexBase = nullptr;
    GLuint indices = 0;
    const std::uint8_t* indexBase = nullptr;
};

class GlDevice : public GpuDevice {
public:
    GlDevice(SDL_Window* window, SDL_Window* ownWindow, SDL_GLContext context, const GpuCaps& caps,
             const GpuPresentParameters& pp);
    ~GlDevice() override;
    void Release() override { delete this; }

    GpuResult TestCooperativeLevel() override { return lost_ ? kGpuErrDeviceNotReset : kGpuOk; }
    GpuResult Reset(const GpuPresentParameters* pp) override;
    GpuResult Present(void*) override;
    GpuResult BeginScene() override;
    GpuResult EndScene() override;
    GpuResult Clear(std::uint32_t count, const GpuRect* rects, std::uint32_t flags, std::uint32_t colour, float z,
                    std::uint32_t stencil) override;
    GpuResult SetRenderState(std::uint32_t state, std::uint32_t value) override;
    GpuResult SetSamplerState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override;
    GpuResult SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override;
    GpuResult SetTexture(std::uint32_t stage, GpuTexture* texture) override;
    GpuResult CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t, std::uint32_t usage,
                            GpuFormat format, std::uint32_t pool, GpuTexture** texture) override;
    GpuResult SetSoftwareVertexProcessing(bool) override { return kGpuOk; }
    GpuResult SetViewport(const GpuViewport* v) override;
    GpuResult SetScissorRect(const GpuRect* rect) override;
    GpuResult SetTransform(std::uint32_t type, const float* m) override;
    GpuResult SetDialogBoxMode(bool) override { return kGpuOk; }
    GpuResult GetDeviceCaps(GpuCaps* caps) override;
    GpuResult CreateQuery(std::uint32_t type, GpuQuery** query) override;
    GpuResult GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, GpuSurface** surface) override;
    GpuResult CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, GpuFormat format, std::uint32_t,
                                        std::uint32_t, bool, GpuSurface** surface) override;
    GpuResult SetDepthStencilSurface(GpuSurface* surface) override;
    GpuResult CreateVertexBuffer(std::uint32_t length, std::uint32_t, std::uint32_t, std::uint32_t pool,
                                 GpuVertexBuffer** buffer) override;
    GpuResult SetStreamSource(std::uint32_t stream, GpuVertexBuffer* buffer, std::uint32_t offset,
                              std::uint32_t stride) override;
    // The buffer's memory is drawn as the caller's vertices would be.
    GpuResult DrawPrimitive(std::uint32_t type, std::uint32_t start, std::uint32_t count) override;
    GpuResult SetFVF(std::uint32_t fvf) override;
    GpuResult SetVertexDeclaration(GpuVertexDeclaration* declaration) override;
    GpuResult DrawPrimitiveUP(std::uint32_t type, std::uint32_t count, const void* vertices,
                              std::uint32_t stride) override;
    GpuResult CreateIndexBuffer(std::uint32_t length, std::uint32_t, GpuFormat format, std::uint32_t pool,
                                GpuIndexBuffer** buffer) override;
    GpuResult SetIndices(GpuIndexBuffer* buffer) override;
    GpuResult DrawIndexedPrimitive(std::uint32_t type, std::int32_t baseVertex, std::uint32_t, std::uint32_t,
                                   std::uint32_t startIndex, std::uint32_t count) override;
    GpuResult DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                     std::uint32_t count, const void* indices, GpuFormat indexFormat,
                                     const void* vertices, std::uint32_t stride) override;
    GpuResult SetLight(std::uint32_t index, const GpuLight* light) override;
    GpuResult LightEnable(std::uint32_t index, bool enable) override;
    GpuResult SetMaterial(const GpuMaterial* material) override;
    GpuResult CreateRenderTarget(std::uint32_t width, std::uint32_t height, GpuFormat format, std::uint32_t,
                                 std::uint32_t, bool lockable, GpuSurface** surface) override;
    GpuResult CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, GpuFormat format,
                                          std::uint32_t pool, GpuSurface** surface) override;
    GpuResult SetRenderTarget(std::uint32_t index, GpuSurface* surface) override;
    GpuResult GetRenderTarget(std::uint32_t index, GpuSurface** surface) override;
    GpuResult GetDepthStencilSurface(GpuSurface** surface) override;
    GpuResult StretchRect(GpuSurface* source, const GpuRect* sourceRect, GpuSurface* destination,
                          const GpuRect* destinationRect, std::uint32_t filter) override;
    GpuResult ColorFill(GpuSurface* surface, const GpuRect* rect, std::uint32_t colour) override;
    GpuResult CreateEffect(const GpuEffectDesc& desc, GpuEffect** effect, std::string* errors) override;
    // The pass's program is the vertex shader; the pixel shader is its own
    // half and changes nothing by itself.
    GpuResult SetVertexShader(GpuShader* shader) override;
    GpuResult SetPixelShader(GpuShader*) override { return kGpuOk; }
    GpuResult GetRenderState(std::uint32_t state, std::uint32_t* value) override;

    // The window's picture as last presented, 0xAARRGGBB top row first, at
    // the window's drawable size (for tests).
    std::vector<std::uint32_t> ReadWindow(int* width, int* height);
    // Whether frames go into the window on the presentation thread.
    bool PresentsOnItsOwnThread() const { return presenter_ != nullptr; }
    // Whether a frame was copied into the window yet (not only cleared there).
    bool CopiedAFrame() const { return windowCopy_.Made(); }
    // How many combinations of the lists read at the start are still to be
    // made in the device's context (for tests).
    std::size_t StatesToMake() const { return listed_ - warmed_; }

    // Draws once with each combination, in the current context, into a
    // scratch frame of 1 x 1 pixel and with a triangle of no area, so that
    // the driver makes its code and no pixel of any target changes: the
    // programs from `program`, the vertices through `vao` from `stream`,
    // with a fixed block of zeros written into `ubo`.
    static void DrawCombinations(const GlWarmState* states, std::size_t count,
                                 const std::function<GLuint(const std::int32_t*)>& program, GLuint vao, GLuint ubo,
                                 GlStream& stream);

private:
    GpuResult MakeColourSurface(GpuSurfaceKind kind, std::uint32_t width, std::uint32_t height, GpuFormat format,
                                std::uint32_t pool, bool lockable, GpuSurface** surface);
    // The GL texture behind a colour surface.
    GLuint ColourName(GpuSurfaceBase* s) const;
    void TargetSize(std::uint32_t* w, std::uint32_t* h) const;
    // Draws and clears go into the current target; they are attached again
    // only after it changed. The depth buffer is attached only while a draw
    // or clear uses it: without one the software rasteriser draws plain
    // quads by its fast rectangle path. Without `depth` the attachment is
    // left as it is, or dropped after a change of target.
    enum class DepthUse { Keep, No, Yes };
    void BindTarget(DepthUse depth = DepthUse::Keep);
    // Whether the draw about to be made tests or writes depth or stencil.
    DepthUse DrawDepthUse() const;
    void AttachRead(GLuint texture);
    void AttachCopy(GLuint texture);

    // At the end of a frame (`black`: one that went to the window as a
    // plain black clear): the heap's room for the rasteriser's work grown
    // by a step until whole, topped up after a frame that made resources
    // and kept ahead of a stage's play (PlatGpuGlHeapRoom.h), and a few of
    // the listed combinations made (WarmSome).
    void AfterFrame(bool black);
    // Gives the released storage back to the system when enough of it came
    // together (GlReleasedStorage), with the blocks of the rasteriser's old
    // frames (GlQueuedFrames).
    void GiveBackReleased();
    // The frame into the window (Present's work once the frame is counted).
    void PresentFrame();
    // The fragment count of the frame drawn since the last Present (while
    // GpuFragmentCounting is on, PlatGpuFragments.h): begun after a
    // Present, ended and handed over at the next.
    void BeginFragmentCount();
    void EndFragmentCount();
    // Around each draw call: its own fragment query while counting.
    void BeginDrawCount();
    void EndDrawCount();
    void MakeTarget(const GpuPresentParameters& pp);
    // Detaches the target and depth buffer; the back buffer's texture is
    // deleted unless kept for a reset to the same size.
    void DropTarget(bool keepColour);
    void ResetStates();

    // The uniform block from the device's states; false when it is the one
    // already uploaded.
    void PackTransforms();
    void PackStates(bool pretransformed, const GpuFvfLayout& layout, std::uint32_t targetWidth,
                    std::uint32_t targetHeight);
    void ApplySampler(std::uint32_t s);
    // The draw's vertices are read when its alpha may depend on their colours.
    void ApplyStates(bool pretransformed, const GpuFvfLayout& layout, const std::uint8_t* vertices,
                     std::uint32_t vertexCount, std::uint32_t stride);
    // Whether every fragment of the draw about to be made has alpha one
    // (opaque textures, opaque vertex colours, stage operations that keep
    // it) while its blending and alpha test would then change nothing.
    bool DrawIsOpaque(const GpuFvfLayout& layout, const std::uint8_t* vertices, std::uint32_t vertexCount,
                      std::uint32_t stride) const;
    // Whether a pre-transformed draw whose attributes interpolate straight
    // puts the centre of a texel of the texture on every pixel centre: its
    // coordinate set `set` is the position moved by the same whole texels
    // and a half at every vertex.
    static bool MapsTexelsOneToOne(const GpuFvfLayout& layout, std::uint32_t set, const GpuSurfaceDesc& texture,
                                   const std::uint8_t* vertices, std::uint32_t vertexCount, std::uint32_t stride);
    // Whether every vertex of a pre-transformed draw has rhw 1, so that its
    // attributes interpolate without the divide by q.
    static bool EveryRhwIsOne(const std::uint8_t* vertices, std::uint32_t vertexCount, std::uint32_t stride);
    // An effect pass's program with its textures in place of the fixed one.
    void ApplyEffect(const GlEffectProgram& program);
    // Blending, culling, colour mask, depth, scissor and viewport.
    // `opaque`: the draw goes without blending (see DrawIsOpaque).
    void ApplyRaster(bool pretransformed, std::uint32_t targetWidth, std::uint32_t targetHeight, bool opaque);
    GlGuardBand GuardBand(std::uint32_t targetWidth, std::uint32_t targetHeight) const;
    // The viewport's rectangle, within the scissor rectangle while that is
    // on: what draws and clears may touch. False when nothing is left.
    bool ClipRect(GpuRect* rect) const;
    // One draw: vertexCount vertices from vertices (the first one the draw
    // reads), and with indices, n indices of which the lowest is lowest;
    // read from their GL copies where `resident` has them.
    GpuResult Draw(std::uint32_t type, std::uint32_t n, const std::uint8_t* vertices, std::uint32_t vertexCount,
                   std::uint32_t stride, const std::uint8_t* indices, GpuFormat indexFormat, std::uint32_t lowest,
                   const GlResident& resident = {});
    GpuResult Draw(std::uint32_t type, const GpuIndexedDraw& d, std::uint32_t stride, const GlResident& resident = {});
    // The same with the vertices read by the vertex declaration, through
    // the effect's program.
    GpuResult DrawDeclared(std::uint32_t type, std::uint32_t n, const std::uint8_t* vertices, std::uint32_t vertexCount,
                           std::uint32_t stride, const std::uint8_t* indices, GpuFormat indexFormat,
                           std::uint32_t lowest, const GlResident& resident);
    // Binds the vertex buffer the draw reads and returns the offset of its
    // first vertex there: the GL copy's, or the stream's after writing them.
    GLintptr PlaceVertices(const std::uint8_t* vertices, std::size_t bytes, const GlResident& resident);
    // Points the fixed program's inputs at vertices of the FVF (its layout)
    // placed at base in the bound vertex buffer.
    static void BindAttributes(std::uint32_t fvf, const GpuFvfLayout& layout, GLintptr base, std::uint32_t stride);
    // The draw call itself, from the vertices and indices in place; the
    // indices lie within lowest and lowest + vertexCount - 1.
    void Submit(std::uint32_t type, std::uint32_t n, const std::uint8_t* indices, GpuFormat indexFormat,
                std::uint32_t lowest, std::uint32_t vertexCount, const GlResident& resident);
    const GlVertexBuffer* Stream() const { return static_cast<const GlVertexBuffer*>(pool_->stream); }
    // The GL copies of the bound stream's buffer and, for indexed draws, of
    // the bound indices.
    GlResident Bound(bool indexed) const;
    // The program of a key, made the first time the key is drawn with.
    GLuint Program(const std::int32_t* key);
    // Deletes every program made so far (with the device). The software
    // rasteriser keeps code of its own for every set of states a program
    // was drawn with, for as long as the program lives.
    void DropPrograms();
    // Keeps the combination of states the fixed-function draw about to be
    // made compiles to (see PlatGpuGlWarmUp.h).
    void RecordState(std::uint32_t stride);
    // The combinations of the lists read at the start made on the worker's
    // thread (made here before the first frame when it cannot start).
    void StartWarmUp();
    // At the end of a frame, the next few the worker has made are drawn in
    // the device's context, in the list's order; after a black frame, the
    // first one the worker has not begun is made there too.
    void WarmSome(bool black);
    // DrawCombinations in the device's context, its own state restored.
    void WarmUp(const GlWarmState* states, std::size_t count);

    SDL_Window* window_;
    SDL_Window* ownWindow_;
    SDL_GLContext context_;
    GpuCaps caps_;
    GLuint program_ = 0, vao_ = 0, ubo_ = 0, colour_ = 0;
    GLint maxViewport_ = 0;  // the driver's largest viewport side
    // The programs made so far by key, and the key of the one in use.
    std::unordered_map<std::string, GLuint> programs_;
    std::int32_t key_[kGlKeyInts] = {};
    GlStream vertices_, indices_;
    GLuint samplers_[kGlStages] = {};
    GLuint nearestSamplers_[kGlStages] = {};  // each stage's sampler filtering by nearest texels
    bool samplerChanged_[kGlStages] = {};
    // The uniform block as last packed and as last uploaded, and what the
    // packing depended on beyond the states that mark it changed.
    GlFixedBlock block_{}, uploaded_{};
    bool changed_ = true, transformsChanged_ = true;
    bool opaque_ = false;  // the program in use is the one without the alpha test
    bool rhwOne_ = false;  // the program in use is the one without the divide by q
    bool packedPretransformed_ = false;
    std::uint32_t packedFvf_ = 0, packedWidth_ = 0, packedHeight_ = 0;
    GpuLight lights_[kGpuMaxLights] = {};
    bool lightSet_[kGpuMaxLights] = {}, lightOn_[kGpuMaxLights] = {};
    GpuMaterial material_{};
    // The frame drawn into (the current target and depth buffer), and the
    // two a copy reads from and writes into.
    GLuint framebuffer_ = 0, readFramebuffer_ = 0, copyFramebuffer_ = 0;
    GLuint attachedDepth_ = 0;  // the renderbuffer attached to framebuffer_, 0 for none
    GlQueuedFrames queued_;     // retires the rasteriser's old frames before a trim
    GlWindowCopy windowCopy_;   // puts each frame into the window
    std::uint32_t streamOffset_ = 0, streamStride_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
    GpuFormat format_ = kFmtUnknown;
    GpuViewport viewport_{};
    GpuRect scissor_{};
    std::uint32_t rs_[kGpuStateCount];
    std::uint32_t sampler_[4][kGpuStateCount];
    std::uint32_t tss_[4][kGpuStateCount];
    float world_[16], view_[16], projection_[16];
    std::uint32_t fvf_ = 0;
    GpuVertexDeclaration* declaration_ = nullptr;  // one reference, while set
    GpuDefaultPool pool_ = MakeGpuDefaultPool();
    // Depth storage of released surfaces, for the surfaces made after a reset.
    GlDepthSparesRef depthSpares_ = std::make_shared<GlDepthSpares>();
    // What the draws met: the GL state ApplyRaster set last, the modes of
    // each stage's sampler, the sampled texture of each stage as bound
    // last, and every combination so far, with the last one recorded.
    GlWarmRaster raster_;
    GLint samplerModes_[kGlStages][4] = {};
    GlWarmUnit units_[kGlStages];
    GlWarmStates warm_;
    GlWarmState lastState_;
    // The file the combinations are kept in from one run to the next (the
    // last list KEST_GL_STATES names); empty for none. It is written at the
    // end when the run met new ones, or when it could not be read.
    std::string statesPath_;
    bool rewriteStates_ = false;
    // The worker making the listed ones (the first listed_ of warm_), and
    // how many of them, from the start, the device has made (or met in
    // its own draws). Two a frame: each read from the cache costs 1 to 5 ms.
    std::unique_ptr<GlWarmWorker> worker_;
    std::size_t listed_ = 0, warmed_ = 0;
    bool warmPending_ = false;  // the worker starts after the first frame
    static constexpr std::size_t kWarmedPerFrame = 2;
    // The black frames make only among the list's first few: the list holds
    // the combinations in the order a run met them, so its head is what the
    // first frames that draw need (the title's logo needs three); making one
    // from further on would hold the first of those frames back for nothing.
    static constexpr std::size_t kBlackHead = 4;
    // KEST_GL_STATES_ONLY: every draw sets and records its states but
    // hands the rasteriser nothing, and clears and presents draw nothing
    // either, so that a long run learns its list of combinations in a
    // fraction of the time drawing it would take.
    bool statesOnly_ = false;
    // Fragment counting: one query a draw (the driver's count of a query
    // that spans work handed to the rasteriser in parts keeps only the last
    // part), summed at Present. partsUsed_ of the queries ran this frame.
    std::vector<GLuint> partQueries_;
    std::size_t partsUsed_ = 0;
    bool countable_ = false;  // the driver has the pipeline statistics
    bool counting_ = false;   // this frame's draws are counted
    std::uint32_t drawsQueued_ = 0;  // draws since the last handed to the rasteriser (Submit)
    bool lost_ = false;
    bool inScene_ = false;
    // Resources were made since the last Present: the frame loaded, and
    // its end tops the heap's room up (PlatGpuGlHeapRoom.h).
    bool made_ = false;
    // The frame holds nothing but a clear of all of it to black since its
    // start (a frame a fade leaves wholly black): it goes into the window
    // as a clear of the window.
    bool plainBlack_ = false;
    GlHeapRoomGrowth room_;
    // Puts the frames into the window on a thread of its own; null when
    // Present does it itself.
    std::unique_ptr<GlPresenter> presenter_;
};

}  // namespace plat::gl
