// The gl backend's one program: the device's fixed-function pipeline as
// GLSL driven by a uniform block.
//
// Every state that matters to a draw is packed into GlFixedBlock (std140:
// only vec4, ivec4 and mat4 members, so the C++ layout is the GL layout)
// and uploaded when it changed. The states that decide the shape of the
// work (the stage operations and arguments, fog, lighting on or off, the
// vertex's parts, the alpha compare) are also compiled into the program as
// constants, so that the shader compiler folds away what a draw does not
// use: one program per such key, made on its first use and kept, so a run
// of draws with the same states costs a key compare and no compile.
//
// Vertex stage: pre-transformed vertices keep their screen position (pixel
// centres on integers, y down, rhw for perspective-correct attributes);
// others go through world, view and projection as row vectors (the matrices
// arrive as the device's row-major arrays, which GL reads transposed, so the
// shader multiplies matrix * vector), with fixed lights (directional, point,
// spot; ambient, diffuse, specular, emissive with their colour sources) and
// vertex fog. Fragment stage: texture stages 0-3 with the device's
// operations and arguments, the cascade ending at the first disabled stage;
// specular added, fog (per vertex or per pixel), the alpha test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace plat {

inline constexpr int kGlMaxLights = 8;
inline constexpr int kGlStages = 4;

struct GlLightBlock {
    float diffuse[4], specular[4], ambient[4];
    float position[4];     // w: light type
    float direction[4];    // normalised; w: range
    float attenuation[4];  // a0, a1, a2, falloff
    float spot[4];         // cos(theta / 2), cos(phi / 2)
};

struct GlFixedBlock {
    float world[16];
    float view[16];
    float viewProjection[16];
    float normalMatrix[16];  // inverse transpose of world (upper 3 x 3 used)
    float guard[4];          // pre-transformed draws' viewport: its centre in the target, 2 / its side
    float eye[4];            // the camera's position in world space
    float viewAxis[4];       // the camera's forward axis in world space
    float fog[4];            // start, end, density
    float fogColour[4];
    float ambient[4];  // the global ambient light
    float textureFactor[4];
    float materialDiffuse[4], materialAmbient[4], materialSpecular[4], materialEmissive[4];
    float materialPower[4];
    // pretransformed, lighting, specular enable, normalise normals
    std::int32_t flags[4];
    // colour vertex, diffuse source, ambient source, specular source
    std::int32_t sources[4];
    // emissive source, fog kind (0 none, 1 per vertex, 2 per pixel), fog formula, range fog
    std::int32_t fogModes[4];
    // vertex has a normal, a diffuse colour, a specular colour; local viewer
    std::int32_t vertex[4];
    // alpha compare function (0: no test), reference, stages in the cascade, enabled lights
    std::int32_t counts[4];
    std::int32_t colourOp[kGlStages][4];  // op, argument 1, argument 2, argument 0
    std::int32_t alphaOp[kGlStages][4];
    std::int32_t stage[kGlStages][4];  // coordinate set, result to temp, texture bound
    GlLightBlock lights[kGlMaxLights];
};

// The uniform block as both shaders see it, GlFixedBlock's layout.
inline const char* const kGlFixedDeclaration = R"(
struct Light {
    vec4 diffuse, specular, ambient, position, direction, attenuation, spot;
};
layout(std140) uniform Fixed {
    mat4 u_world, u_view, u_viewProjection, u_normalMatrix;
    vec4 u_guard, u_eye, u_viewAxis, u_fog, u_fogColour, u_ambient, u_textureFactor;
    vec4 u_materialDiffuse, u_materialAmbient, u_materialSpecular, u_materialEmissive, u_materialPower;
    ivec4 u_flags, u_sources, u_fogModes, u_vertex, u_counts;
    ivec4 u_colourOp[4], u_alphaOp[4], u_stage[4];
    Light u_lights[8];
};
)";

inline const char* const kGlVertexShader = R"(
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_diffuse;
layout(location = 2) in vec4 a_specular;
layout(location = 3) in vec3 a_normal;
layout(location = 4) in vec4 a_tex0;
layout(location = 5) in vec4 a_tex1;
layout(location = 6) in vec4 a_tex2;
layout(location = 7) in vec4 a_tex3;
noperspective out vec4 v_diffuse;
noperspective out vec4 v_specular;
noperspective out vec4 v_tex01;
noperspective out vec4 v_tex23;
noperspective out float v_fog;
noperspective out float v_q;

// A colour of the lighting equation: the material's, or a vertex colour.
vec4 Source(int source, vec4 material)
{
    if (u_sources.x == 0) return material;
    if (source == 1 && kVertex.y != 0) return a_diffuse;
    if (source == 2 && kVertex.z != 0) return a_specular;
    return material;
}

float FogFactor(float d)
{
    int formula = kFogModes.z;
    float f = 1.0;
    if (formula == 3) f = (u_fog.y - d) / (u_fog.y - u_fog.x);
    else if (formula == 1) f = exp(-d * u_fog.z);
    else if (formula == 2) f = exp(-(d * u_fog.z) * (d * u_fog.z));
    return clamp(f, 0.0, 1.0);
}

void Lit(vec3 p, out vec4 diffuse, out vec4 specular)
{
    vec3 n = mat3(u_normalMatrix) * a_normal;
    if (kFlags.w != 0 && dot(n, n) > 0.0) n = normalize(n);
    vec4 cd = Source(u_sources.y, u_materialDiffuse);
    vec4 ca = Source(u_sources.z, u_materialAmbient);
    vec4 cs = Source(u_sources.w, u_materialSpecular);
    vec4 ce = Source(kFogModes.x, u_materialEmissive);
    vec3 ambient = u_ambient.rgb, lit = vec3(0.0), shine = vec3(0.0);
    for (int i = 0; i < u_counts.w; ++i) {
        Light l = u_lights[i];
        int type = int(l.position.w);
        vec3 toLight;
        float attenuation = 1.0;
        if (type == 3) {
            toLight = -l.direction.xyz;
        } else {
            vec3 d = l.position.xyz - p;
            float distance = length(d);
            if (distance > l.direction.w) continue;
            toLight = distance > 0.0 ? d / distance : vec3(0.0);
            float a = l.attenuation.x + l.attenuation.y * distance + l.attenuation.z * distance * distance;
            attenuation = a > 0.0 ? 1.0 / a : 1.0;
            if (type == 2) {
                float rho = dot(-toLight, l.direction.xyz);
                if (rho <= l.spot.y) {
                    attenuation = 0.0;
                } else if (rho < l.spot.x) {
                    attenuation *= pow((rho - l.spot.y) / (l.spot.x - l.spot.y), l.attenuation.w);
                }
            }
        }
        ambient += attenuation * l.ambient.rgb;
        float nl = dot(n, toLight);
        if (nl <= 0.0) continue;
        lit += attenuation * nl * l.diffuse.rgb;
        if (kFlags.z != 0) {
            // A vertex at the eye itself sees along the view axis.
            vec3 toEye = u_eye.xyz - p;
            vec3 viewer = kVertex.w != 0 && dot(toEye, toEye) > 0.0 ? normalize(toEye) : -u_viewAxis.xyz;
            vec3 halfway = viewer + toLight;
            vec3 h = dot(halfway, halfway) > 0.0 ? normalize(halfway) : n;
            float nh = max(dot(n, h), 0.0);
            shine += attenuation * (u_materialPower.x > 0.0 ? pow(nh, u_materialPower.x) : 1.0) * l.specular.rgb;
        }
    }
    diffuse = vec4(clamp(ce.rgb + ca.rgb * ambient + cd.rgb * lit, 0.0, 1.0), cd.a);
    specular = vec4(clamp(cs.rgb * shine, 0.0, 1.0), cs.a);
}

void main()
{
    vec4 diffuse = kVertex.y != 0 ? a_diffuse : vec4(1.0);
    vec4 specular = kVertex.z != 0 ? a_specular : vec4(0.0);
    float fog = 1.0;
    float q;
    if (kFlags.x != 0) {
        // Screen pixels with centres on integers; y runs down the rows of a
        // target whose row 0 is the top. The viewport is the guard band's
        // square around the target's centre; its side is a power of two,
        // so the scale here and the driver's back are exact.
        vec2 ndc = (a_position.xy + 0.5 - u_guard.xy) * u_guard.zw;
        gl_Position = vec4(ndc, a_position.z * 2.0 - 1.0, 1.0);
        // A draw whose every vertex has rhw 1 interpolates its attributes
        // straight: q, the same 1 at every vertex, interpolates to exactly 1,
        // so the products and the divide by it give them back bit for bit.
        q = kRhwOne ? 1.0 : a_position.w;
        // Per-vertex fog of such vertices comes with them, in the specular alpha.
        if (kFogModes.y == 1) fog = kVertex.z != 0 ? a_specular.a : 1.0;
        if (kFogModes.y == 2) fog = a_position.z;
    } else {
        vec4 world = u_world * vec4(a_position.xyz, 1.0);
        vec4 p = u_viewProjection * world;
        // Depth 0..1 to GL's -1..1, y flipped for the top-first target.
        gl_Position = vec4(p.x, -p.y, p.z * 2.0 - p.w, p.w);
        q = 1.0 / p.w;
        if (kFlags.y != 0) Lit(world.xyz / world.w, diffuse, specular);
        vec4 eye = u_view * world;
        float depth = kFogModes.w != 0 ? length(eye.xyz) : eye.z;
        if (kFogModes.y == 1) fog = FogFactor(depth);
        if (kFogModes.y == 2) fog = eye.z;
    }
    v_diffuse = diffuse * q;
    v_specular = specular * q;
    v_tex01 = vec4(a_tex0.xy, a_tex1.xy) * q;
    v_tex23 = vec4(a_tex2.xy, a_tex3.xy) * q;
    v_fog = fog * q;
    v_q = q;
}
)";

inline const char* const kGlFragmentShader = R"(
uniform sampler2D u_texture0;
uniform sampler2D u_texture1;
uniform sampler2D u_texture2;
uniform sampler2D u_texture3;
noperspective in vec4 v_diffuse;
noperspective in vec4 v_specular;
noperspective in vec4 v_tex01;
noperspective in vec4 v_tex23;
noperspective in float v_fog;
noperspective in float v_q;
out vec4 o_colour;

vec2 Coordinates(int set)
{
    vec4 t = set < 2 ? v_tex01 : v_tex23;
    vec2 uv = (set & 1) == 0 ? t.xy : t.zw;
    return kRhwOne ? uv : uv / v_q;
}

vec4 Sample(int stage, vec2 uv)
{
    if (stage == 0) return texture(u_texture0, uv);
    if (stage == 1) return texture(u_texture1, uv);
    if (stage == 2) return texture(u_texture2, uv);
    return texture(u_texture3, uv);
}

vec4 Argument(int a, vec4 current, vec4 diffuse, vec4 specular, vec4 texel, vec4 temp)
{
    int select = a & 15;
    vec4 v = select == 0 ? diffuse
           : select == 1 ? current
           : select == 2 ? texel
           : select == 3 ? u_textureFactor
           : select == 4 ? specular
           : temp;
    if ((a & 16) != 0) v = 1.0 - v;
    if ((a & 32) != 0) v = vec4(v.a);
    return v;
}

vec4 Operation(int op, vec4 a1, vec4 a2, vec4 a0, float diffuseAlpha, float texelAlpha, float currentAlpha)
{
    if (op == 2) return a1;
    if (op == 3) return a2;
    if (op == 4) return a1 * a2;
    if (op == 5) return a1 * a2 * 2.0;
    if (op == 6) return a1 * a2 * 4.0;
    if (op == 7) return a1 + a2;
    if (op == 8) return a1 + a2 - 0.5;
    if (op == 9) return (a1 + a2 - 0.5) * 2.0;
    if (op == 10) return a1 - a2;
    if (op == 11) return a1 + a2 - a1 * a2;
    if (op == 12) return mix(a2, a1, diffuseAlpha);
    if (op == 13) return mix(a2, a1, texelAlpha);
    if (op == 14) return mix(a2, a1, u_textureFactor.a);
    if (op == 15) return a1 + a2 * (1.0 - texelAlpha);
    if (op == 16) return mix(a2, a1, currentAlpha);
    if (op == 18) return vec4(a1.rgb + a1.a * a2.rgb, a1.a);
    if (op == 19) return vec4(a1.rgb * a2.rgb, a1.a + a2.a);
    if (op == 20) return vec4((1.0 - a1.a) * a2.rgb + a1.rgb, a1.a);
    if (op == 21) return vec4((1.0 - a1.rgb) * a2.rgb + a1.rgb, a1.a);
    if (op == 24) return vec4(clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0));
    if (op == 25) return a0 + a1 * a2;
    if (op == 26) return a0 * a1 + (1.0 - a0) * a2;
    return a1;
}

bool Compare(int func, int a, int ref)
{
    if (func == 1) return false;
    if (func == 2) return a < ref;
    if (func == 3) return a == ref;
    if (func == 4) return a <= ref;
    if (func == 5) return a > ref;
    if (func == 6) return a != ref;
    if (func == 7) return a >= ref;
    return true;
}

void main()
{
    vec4 diffuse = kRhwOne ? v_diffuse : v_diffuse / v_q;
    vec4 specular = kRhwOne ? v_specular : v_specular / v_q;
    vec4 current = diffuse;
    vec4 temp = vec4(0.0);
    for (int s = 0; s < kCounts.z; ++s) {
        ivec4 c = kColourOp[s];
        ivec4 a = kAlphaOp[s];
        ivec4 st = kStage[s];
        vec4 texel = st.z != 0 ? Sample(s, Coordinates(st.x)) : vec4(1.0);
        vec4 colour = Operation(c.x, Argument(c.y, current, diffuse, specular, texel, temp),
                                Argument(c.z, current, diffuse, specular, texel, temp),
                                Argument(c.w, current, diffuse, specular, texel, temp), diffuse.a, texel.a,
                                current.a);
        // An alpha operation cannot end the cascade: disabled, it passes the alpha on.
        vec4 alpha = a.x == 1 ? current
                   : Operation(a.x, Argument(a.y, current, diffuse, specular, texel, temp),
                               Argument(a.z, current, diffuse, specular, texel, temp),
                               Argument(a.w, current, diffuse, specular, texel, temp), diffuse.a, texel.a,
                               current.a);
        vec4 result = clamp(vec4(colour.rgb, alpha.a), 0.0, 1.0);
        if (st.y != 0) temp = result;
        else current = result;
    }
    if (kFlags.z != 0) current.rgb = min(current.rgb + specular.rgb, 1.0);
    if (kFogModes.y != 0) {
        float f = kRhwOne ? v_fog : v_fog / v_q;
        if (kFogModes.y == 2) {
            float d = f;
            int formula = kFogModes.z;
            if (formula == 3) f = (u_fog.y - d) / (u_fog.y - u_fog.x);
            else if (formula == 1) f = exp(-d * u_fog.z);
            else if (formula == 2) f = exp(-(d * u_fog.z) * (d * u_fog.z));
            else f = 1.0;
        }
        current.rgb = mix(u_fogColour.rgb, current.rgb, clamp(f, 0.0, 1.0));
    }
    if (kCounts.x != 0) {
        int alpha = int(floor(clamp(current.a, 0.0, 1.0) * 255.0 + 0.5));
        if (!Compare(kCounts.x, alpha, u_counts.y)) discard;
    }
    o_colour = current;
}
)";

// The key of a block: the members compiled into the program (the rest of
// the counts zeroed), as ints. The place of the lights' count, which no
// program compiles in, holds whether every vertex of a pre-transformed draw
// has rhw 1 (set by the device, which sees the vertices).
inline constexpr int kGlKeyInts = 4 * 4 + 3 * 4 * kGlStages;
inline constexpr int kGlKeyAlphaTest = 12;  // the alpha compare function's place
inline constexpr int kGlKeyRhwOne = 15;
inline void GlProgramKey(const GlFixedBlock& b, std::int32_t* key)
{
    std::memcpy(key, b.flags, sizeof b.flags);
    std::memcpy(key + 4, b.fogModes, sizeof b.fogModes);
    std::memcpy(key + 8, b.vertex, sizeof b.vertex);
    key[kGlKeyAlphaTest] = b.counts[0], key[13] = 0, key[14] = b.counts[2], key[15] = 0;
    std::memcpy(key + 16, b.colourOp, sizeof b.colourOp);
    std::memcpy(key + 16 + 4 * kGlStages, b.alphaOp, sizeof b.alphaOp);
    std::memcpy(key + 16 + 8 * kGlStages, b.stage, sizeof b.stage);
}

// The lines that open both shaders of a key's program: the key's constants
// and the uniform block.
inline std::string GlProgramPrefix(const std::int32_t* key)
{
    std::string out = "#version 330 core\n";
    char line[160];
    auto vector = [&](const char* name, const std::int32_t* v) {
        std::snprintf(line, sizeof line, "const ivec4 %s = ivec4(%d, %d, %d, %d);\n", name, v[0], v[1], v[2], v[3]);
        out += line;
    };
    auto array = [&](const char* name, const std::int32_t* v) {
        out += "const ivec4 ";
        out += name;
        out += "[4] = ivec4[4](";
        for (int s = 0; s < kGlStages; ++s) {
            std::snprintf(line, sizeof line, "%sivec4(%d, %d, %d, %d)", s ? ", " : "", v[4 * s], v[4 * s + 1],
                          v[4 * s + 2], v[4 * s + 3]);
            out += line;
        }
        out += ");\n";
    };
    vector("kFlags", key);
    vector("kFogModes", key + 4);
    vector("kVertex", key + 8);
    vector("kCounts", key + 12);
    out += key[kGlKeyRhwOne] ? "const bool kRhwOne = true;\n" : "const bool kRhwOne = false;\n";
    array("kColourOp", key + 16);
    array("kAlphaOp", key + 16 + 4 * kGlStages);
    array("kStage", key + 16 + 8 * kGlStages);
    out += kGlFixedDeclaration;
    return out;
}

}  // namespace plat
