// The gl backend's effects.
//
// Each program's source is wrapped: "#version 330 core", a uniform for
// every number parameter and a sampler2D for every sampler, then the
// file's text with its line numbers kept (so the compiler's messages name
// the file's lines). A vertex program writes gl_Position as the device's
// clip position (y up, depth 0 to w, row vectors: mTransform * position
// with the matrices as the engine hands them); the wrapper's own main
// turns it into GL's and the frame's top-first rows.
#include "platform/gpu/gl/PlatGpuGlEffect.h"

#include <cstring>

namespace plat::gl {

namespace {

// A null result marks a type that has no uniform of its own. Declarations then leaves it out and
// Build stores -1 as its location, so the two must keep agreeing through this one function.
const char* GlslType(GpuParamType t)
{
    switch (t) {
        case GpuParamType::kBool:
            return "bool";
        case GpuParamType::kInt:
            return "int";
        case GpuParamType::kFloat:
            return "float";
        case GpuParamType::kFloat2:
            return "vec2";
        case GpuParamType::kFloat3:
            return "vec3";
        case GpuParamType::kFloat4:
            return "vec4";
        case GpuParamType::kMatrix:
            return "mat4";
        default:
            return nullptr;
    }
}

std::string Declarations(const GpuEffectDesc& desc)
{
    // GLSL wants the version ahead of any other text, so this string has to stay at the head of
    // what CompileProgram puts together.
    std::string out = "#version 330 core\n";
    for (const GpuEffectParameter& p : desc.parameters) {
        const char* type = GlslType(p.type);
        if (!type) continue;
        out += std::string("uniform ") + type + " " + p.name;
        // A kFloat4 array named Bones with a count of 8 becomes "uniform vec4 Bones[8];", while a
        // plain parameter gets no brackets.
        if (p.array) out += "[" + std::to_string(p.count) + "]";
        out += ";\n";
    }
    for (const GpuEffectSampler& s : desc.samplers) out += "uniform sampler2D " + s.name + ";\n";
    return out;
}

// A shader of one program; 0 with the message when it does not compile.
GLuint CompileProgram(const GpuEffectDesc& desc, const GpuEffectProgram& program, std::string* errors)
{
    std::string text = Declarations(desc);
    // The program's own main is renamed so that the wrapper can supply the real one and call it.
    // The rename is undone after the source, or the wrapper's main would be renamed too.
    if (program.vertex) text += "#define main kest_effect_main\n";
    // The number applies to the line that follows, so with program.line at 40 the first source
    // line is reported as 40.
    text += "#line " + std::to_string(program.line) + "\n" + program.source + "\n";
    if (program.vertex) {
        // Depth 0 to w becomes -w to w: with w = 2, a z of 0 gives -2, 1 gives 0 and 2 gives 2.
        // Negating y turns the picture over, which also reverses the winding of triangles on
        // screen.
        text +=
            "#undef main\nvoid main()\n{\n    kest_effect_main();\n"
            "    gl_Position = vec4(gl_Position.x, -gl_Position.y, 2.0 * gl_Position.z - gl_Position.w, "
            "gl_Position.w);\n}\n";
    }
    const GLuint shader = glCreateShader(program.vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    if (errors) *errors = (program.vertex ? "vertex " : "fragment ") + program.name + ": " + log;
    glDeleteShader(shader);
    return 0;
}

// Neither value reads mipmaps, so a texture needs only its base level, even when minified.
GLint Filter(bool linear)
{
    return linear ? GL_LINEAR : GL_NEAREST;
}

// Any value other than clamp or mirror falls through to repeat.
GLint Address(std::uint32_t a)
{
    return a == kTexAddressClamp ? GL_CLAMP_TO_EDGE : a == kTexAddressMirror ? GL_MIRRORED_REPEAT : GL_REPEAT;
}

// Takes a reference on a memory texture. Null and other kinds of texture fail the cast and are
// left as they are.
void Hold(GpuTexture* t)
{
    if (auto* m = dynamic_cast<GpuMemoryTexture*>(t)) m->AddRef();
}

}  // namespace

GlEffect::GlEffect(GpuDevice* device, GpuDefaultPool pool, GpuEffectDesc desc)
    : GpuEffect(device, std::move(desc)), pool_(std::move(pool))
{
}

GlEffect::~GlEffect()
{
    Destroy();
}

// Also runs after a failed Build and again from the destructor: the list is then empty and white_
// is 0, which gl ignores.
void GlEffect::Destroy()
{
    for (GlEffectProgram& p : passes_) {
        // The pool must drop its pointer to the pass before passes_ is cleared, since the pass
        // lives inside that vector.
        pool_->Forget(&p);
        for (GlEffectUnit& u : p.units) {
            if (u.texture) u.texture->Release();
            u.texture = nullptr;
        }
    }
    // With the device gone no gl call is made, but the textures above have still been released.
    if (!pool_->deviceGone) {
        for (GlEffectProgram& p : passes_) {
            glDeleteProgram(p.program);
            for (GlEffectUnit& u : p.units) glDeleteSamplers(1, &u.sampler);
        }
        glDeleteTextures(1, &white_);
    }
    passes_.clear();
    white_ = 0;
}

bool GlEffect::Build(std::string* errors)
{
    const GpuEffectDesc& desc = Desc();
    // Slots not reached after a failure stay 0, which glDeleteShader ignores, so one cleanup loop
    // serves both outcomes.
    std::vector<GLuint> shaders(desc.programs.size(), 0);
    bool ok = true;
    for (std::size_t i = 0; i < desc.programs.size() && ok; ++i) {
        shaders[i] = CompileProgram(desc, desc.programs[i], errors);
        ok = shaders[i] != 0;
    }
    const std::uint32_t whiteTexel = 0xFFFFFFFFu;
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &whiteTexel);
    // Only the first technique is ever used: the others are parsed and
    // compiled (their programs are shared) but not linked.
    passes_.resize(ok ? Technique().passes.size() : 0);
    for (std::size_t i = 0; i < passes_.size() && ok; ++i) {
        const GpuEffectPass& pass = Technique().passes[i];
        GlEffectProgram& p = passes_[i];
        p.white = white_;
        p.program = glCreateProgram();
        glAttachShader(p.program, shaders[std::size_t(pass.vertex)]);
        glAttachShader(p.program, shaders[std::size_t(pass.fragment)]);
        // Attribute locations take effect only at the next link, so they are bound before it.
        for (const GpuEffectInput& in : kGpuEffectInputs) glBindAttribLocation(p.program, in.location, in.name);
        glLinkProgram(p.program);
        GLint linked = 0;
        glGetProgramiv(p.program, GL_LINK_STATUS, &linked);
        if (!linked) {
            char log[2048] = {};
            glGetProgramInfoLog(p.program, sizeof log - 1, nullptr, log);
            if (errors) *errors = "pass " + pass.name + ": " + log;
            ok = false;
            break;
        }
        glUseProgram(p.program);
        for (const GpuEffectParameter& param : desc.parameters) {
            // Something is pushed for every parameter, -1 included, so that Upload can use one
            // index for parameters, values and locations.
            p.locations.push_back(GlslType(param.type) ? glGetUniformLocation(p.program, param.name.c_str()) : -1);
        }
        for (std::size_t u = 0; u < desc.samplers.size(); ++u) {
            const GpuEffectSampler& s = desc.samplers[u];
            GlEffectUnit unit;
            unit.stage = s.stage;
            glGenSamplers(1, &unit.sampler);
            glSamplerParameteri(unit.sampler, GL_TEXTURE_MIN_FILTER, Filter(s.linear));
            glSamplerParameteri(unit.sampler, GL_TEXTURE_MAG_FILTER, Filter(s.linear));
            glSamplerParameteri(unit.sampler, GL_TEXTURE_WRAP_S, Address(s.address));
            glSamplerParameteri(unit.sampler, GL_TEXTURE_WRAP_T, Address(s.address));
            p.units.push_back(unit);
            // A sampler's index is its texture unit: the third one reads unit 2. The value goes to
            // the program in use, hence glUseProgram above, and stays with it, so Upload never
            // sends it again.
            glUniform1i(glGetUniformLocation(p.program, s.name.c_str()), GLint(u));
        }
    }
    // Passes may share a shader, so none is deleted until all are linked. An attached shader lives
    // on until its programs are gone.
    for (GLuint s : shaders) glDeleteShader(s);
    glUseProgram(0);
    if (!ok) Destroy();
    return ok;
}

// The index comes from the address, so the pass must be the element inside Technique().passes, not
// a copy. After a failed Build the list is empty and the result is null.
GlEffectProgram* GlEffect::ProgramOf(const GpuEffectPass& pass)
{
    const std::size_t i = std::size_t(&pass - Technique().passes.data());
    return i < passes_.size() ? &passes_[i] : nullptr;
}

void GlEffect::BindPass(const GpuEffectPass& pass)
{
    GlEffectProgram* p = ProgramOf(pass);
    // One linked program holds both stages, so the same object is set for each.
    Device()->SetVertexShader(p);
    Device()->SetPixelShader(p);
}

// Uniform values belong to a single gl program, so a value sent for one pass does not reach
// another; `all` sends everything whatever the dirty flags say. The flags are only read here, not
// cleared.
void GlEffect::Upload(const GpuEffectPass& pass, bool all)
{
    GlEffectProgram* p = ProgramOf(pass);
    if (!p || pool_->deviceGone) return;
    const GpuEffectDesc& desc = Desc();
    glUseProgram(p->program);
    for (std::size_t i = 0; i < desc.parameters.size(); ++i) {
        if (!all && !dirty_[i]) continue;
        const GLint at = p->locations[i];
        if (at < 0) continue;
        const GpuEffectParameter& param = desc.parameters[i];
        const float* v = values_[i].data();
        const GLsizei n = GLsizei(param.count);
        switch (param.type) {
            case GpuParamType::kBool:
            case GpuParamType::kInt: {
                // Bools and ints lie in the float storage as raw 32-bit patterns, so they are
                // copied, not converted: the int 1 read as a float would be about 1.4e-45.
                std::vector<GLint> ints(param.count);
                std::memcpy(ints.data(), v, sizeof(GLint) * param.count);
                glUniform1iv(at, n, ints.data());
                break;
            }
            case GpuParamType::kFloat:
                glUniform1fv(at, n, v);
                break;
            case GpuParamType::kFloat2:
                glUniform2fv(at, n, v);
                break;
            case GpuParamType::kFloat3:
                glUniform3fv(at, n, v);
                break;
            case GpuParamType::kFloat4:
                glUniform4fv(at, n, v);
                break;
            case GpuParamType::kMatrix:
                // Row-major as handed over: GLSL's matrix * vector is then
                // the device's vector x matrix.
                glUniformMatrix4fv(at, n, GL_FALSE, v);
                break;
            default:
                break;
        }
    }
    for (std::size_t u = 0; u < desc.samplers.size(); ++u) {
        const GpuEffectSampler& s = desc.samplers[u];
        // A negative parameter means that no effect parameter feeds this sampler, so its unit
        // keeps a null texture.
        if (s.parameter < 0 || (!all && !dirty_[std::size_t(s.parameter)])) continue;
        GlEffectUnit& unit = p->units[u];
        GpuTexture* t = TextureOf(std::size_t(s.parameter));
        // The new texture is held before the old one is released, since both may be the same
        // object and its last reference could otherwise go in between.
        Hold(t);
        if (unit.texture) unit.texture->Release();
        unit.texture = t;
    }
}

GpuResult GlEffect::OnResetDevice()
{
    // The context survives a reset, and with it the programs; every value
    // is handed over again at the next pass all the same.
    dirty_.assign(dirty_.size(), true);
    return kGpuOk;
}

}  // namespace plat::gl
