// The gl backend's effects: every pass of the first technique linked once
// into a GLSL 3.30 program, its parameters found as uniforms of their own
// names, its samplers on texture units 0 to 7.
#pragma once

#include <string>
#include <vector>

#include "platform/gpu/PlatEffect.h"
#include "platform/gpu/gl/PlatGpuGlResources.h"

namespace plat::gl {

// One texture unit of a pass: a device stage, or the texture a parameter
// held at the last hand-over (null: opaque white).
struct GlEffectUnit {
    int stage = -1;
    GpuTexture* texture = nullptr;
    GLuint sampler = 0;
};

// A linked pass, bound as the device's vertex and pixel shader.
class GlEffectProgram : public GpuShader {
public:
    GLuint program = 0;
    std::vector<GLint> locations;  // per parameter; -1 when the pass does not use it
    std::vector<GlEffectUnit> units;
    GLuint white = 0;
};

class GlEffect : public GpuEffect {
public:
    GlEffect(GpuDevice* device, GpuDefaultPool pool, GpuEffectDesc desc);
    ~GlEffect() override;
    // Compiles and links every pass; false with the compiler's message.
    bool Build(std::string* errors);
    GpuResult OnResetDevice() override;

protected:
    void BindPass(const GpuEffectPass& pass) override;
    void Upload(const GpuEffectPass& pass, bool all) override;

private:
    GlEffectProgram* ProgramOf(const GpuEffectPass& pass);
    void Destroy();

    GpuDefaultPool pool_;
    std::vector<GlEffectProgram> passes_;
    GLuint white_ = 0;
};

}  // namespace plat::gl
