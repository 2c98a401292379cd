// Effect files for the effect tests: a small effect with two techniques
// (the first has two passes that write red and green only) and damaged ones.
#pragma once

#include <string>

// Pass "Red" writes MaterialDiffuse into the red channel, pass "Green" the
// parameter texture times the device's stage 1 texture into the green one.
// Positions are clip positions through mTransform.
inline const char kFxTwoTechniques[] = R"(effect 1
// parameters by name and semantic
parameter float4x4 mTransform : WORLDVIEWPROJECTION;
parameter float4 MaterialDiffuse : DIFFUSE < string UIName = "Diffuse"; float UIMin = 0; > = 1 0 0 1;
parameter float SlideTextureU = 0;
parameter bool LightIsUse[4] = { true, false, true, false };
parameter int BoneWeightCount = 2;
parameter string Notes = "two passes";
parameter texture TextureStage0;
sampler Stage0Sampler = TextureStage0 filter point address clamp;
sampler DeviceStage1 stage 1;

vertex Transform {
in vec4 a_position;
in vec2 a_texcoord0;
out vec2 uv;
void main()
{
    gl_Position = mTransform * vec4(a_position.xyz, 1.0);
    uv = a_texcoord0 + vec2(SlideTextureU, 0.0);
}
}

fragment Flat {
out vec4 colour;
void main() { colour = MaterialDiffuse; }
}

fragment Textured {
in vec2 uv;
out vec4 colour;
void main() { colour = texture(Stage0Sampler, uv) * texture(DeviceStage1, uv); }
}

technique Main {
    pass Red { vertex Transform; fragment Flat; state ColorWriteEnable = 1; state CullMode = 1; }
    pass Green { vertex Transform; fragment Textured; state ColorWriteEnable = 2; state 7 = 0; }
}

technique Other {
    pass Only { vertex Transform; fragment Flat; }
}
)";

// An effect whose fragment program does not compile (on a device that
// compiles).
inline const char kFxBadGlsl[] = R"(effect 1
vertex V { in vec4 a_position; void main() { gl_Position = a_position; } }
fragment F { out vec4 colour; void main() { colour = undeclared_thing; } }
technique T { pass P { vertex V; fragment F; } }
)";
