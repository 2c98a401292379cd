// label: graphics3d
#include <cstring>
#include <string>
#include <vector>

#include "KestManagerStart.h"
#include "KestNullDeviceEnv.h"
#include "KestShaderFxFixtures.h"

#include "Kest3D.h"
#include "KestShaderFx.h"
#include "KestTexture.h"
#include "KestWorkArea.h"

namespace {

// Checks the effect manager without looking at pixels: on the null device the effect and state
// calls leave lines of text, and the tests compare those lines, the log and the slot table with
// what they expect. Handles are indexes into the table in g_workArea, so a test can predict them
// from the order of its creates. ClearCalls and StartLog mark off the step under test; moved or
// left out, they let lines of earlier steps into the comparison. The tests go from sharing and
// failed loads through parameters, passes and saved states to the current effect, device reset and
// shutdown.
const char kFxOnePass[] = R"(effect 1
parameter float4x4 mTransform;
vertex V { in vec4 a_position; void main() { gl_Position = mTransform * a_position; } }
fragment F { out vec4 c; void main() { c = vec4(1.0); } }
technique T { pass Only { vertex V; fragment F; } }
)";

// Effects on the null device: every pass, hand-over and state it sets is
// in the device's record.
class KestShaderFxTest : public KestNullDeviceEnv {
protected:
    void SetUp() override
    {
        KestNullDeviceEnv::SetUp();
        // KestTexture is started before KestShaderFx and finalized after it, so textures are
        // available for as long as effects exist.
        ASSERT_TRUE(KestStartManager(KestTexture::Initialize));
        ASSERT_TRUE(KestStartManager(KestShaderFx::Initialize));
        WriteFile("data/shader/two.fx", kFxTwoTechniques);
    }
    void TearDown() override
    {
        KestShaderFx::Finalize();
        KestTexture::Finalize();
        KestNullDeviceEnv::TearDown();
    }
    // The length goes along with the pointer, so a text with a NUL in its middle arrives whole;
    // one of the damaged effects depends on that.
    static KestHandle FromMemory(const std::string& text)
    {
        return KestShaderFx::CreateFromMemory(text.data(), u32(text.size()));
    }
    // The handle is used as an index without a check: pass a real slot number, not KEST_NONE, and
    // do not call this after Finalize, which leaves the table null.
    static bool Used(KestHandle h) { return g_workArea->shaderFx.table[h].used != 0; }
    // The search moves on by one character after a hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(KestShaderFxTest, AFileIsLoadedOnceAndSharedByItsExactName)
{
    StartLog();
    const KestHandle h = KestShaderFx::CreateFromFile("two.fx");
    ASSERT_EQ(h, 0u);
    // The second create shares the slot without reading the file again.
    std::remove(TempPath("data/shader/two.fx").c_str());
    // With the file gone, this can succeed only from the table.
    EXPECT_EQ(KestShaderFx::CreateFromFile("two.fx"), h);
    EXPECT_EQ(KestShaderFx::GetRefCount(h), 2u);
    EXPECT_EQ(Calls("CreateEffect").size(), 1u);
    std::string log = Log();
    EXPECT_NE(log.find("[ No.0 ] : Already Existed : "), std::string::npos);

    // Names differ in case: another file, another effect.
    WriteFile("data/shader/TWO.fx", kFxOnePass);
    // Slot 0 still has two holders, so the new effect takes the next one, slot 1.
    EXPECT_EQ(KestShaderFx::CreateFromFile("TWO.fx"), 1u);

    StartLog();
    // The count goes from 2 to 1: the slot stays in use and no release line is logged. The next
    // release takes it to 0, which destroys the effect and writes the line.
    KestShaderFx::Release(h);
    EXPECT_TRUE(Used(h));
    EXPECT_EQ(Log().find("KestShaderFx::Release"), std::string::npos);
    StartLog();
    KestShaderFx::Release(h);
    EXPECT_FALSE(Used(h));
    EXPECT_NE(Log().find(" : [ No.0 ]"), std::string::npos);
    // The record is not cleared in this test, so one entry means that the first of the two
    // releases did not reach the device effect.
    EXPECT_EQ(Calls("Effect.Release()").size(), 1u);
    KestShaderFx::Release(h);  // a free slot: nothing
}

// Creates from memory do not share among themselves, even for equal text: the test that fills the
// table gets a new slot for each. A create by name that finds such an effect does share it and
// adds a reference.
TEST_F(KestShaderFxTest, AnEffectFromMemoryIsFoundByTheEmptyName)
{
    const KestHandle m = FromMemory(kFxOnePass);
    ASSERT_NE(m, KEST_NONE);
    EXPECT_EQ(KestShaderFx::CreateFromFile(""), m);
    EXPECT_EQ(KestShaderFx::GetRefCount(m), 2u);
}

TEST_F(KestShaderFxTest, DamagedEffectsFailCleanlyWithTheReasonInTheLog)
{
    // Valid remainders for the cases below. Put after a faulty declaration, they leave that
    // declaration as the one thing wrong with the text, so the reason in the log has to be about
    // it.
    const std::string pass = "technique T { pass P { vertex V; fragment F; } }\n";
    const std::string programs = "vertex V { void main() {} }\nfragment F { void main() {} }\n";
    const struct {
        const char* what;
        // A std::string because the last case holds a NUL: it is built with an explicit length of
        // 23, where a plain literal would end at the NUL and drop the closing brace.
        std::string text;
        const char* reason;
    } cases[] = {
        {"not an effect", "xof 0303txt 0032\n", "line 1: not an effect file"},
        {"empty", "", "not an effect file"},
        {"unknown keyword", "effect 1\nshader X;\n", "line 2: unknown keyword 'shader'"},
        {"unknown pass keyword", "effect 1\n" + programs + "technique T { pass P { vertex V; blend 1; } }",
         "unknown keyword 'blend'"},
        {"no technique", "effect 1\n" + programs, "no technique"},
        {"technique without a pass", "effect 1\n" + programs + "technique T { }", "technique 'T' has no pass"},
        {"pass without a fragment program", "effect 1\n" + programs + "technique T { pass P { vertex V; } }",
         "pass 'P' lacks a program"},
        {"program not declared", "effect 1\n" + programs + "technique T { pass P { vertex W; fragment F; } }",
         "no vertex program 'W'"},
        {"unknown parameter type", "effect 1\nparameter half4 Colour;\n" + programs + pass,
         "line 2: unknown parameter type 'half4'"},
        {"too many defaults", "effect 1\nparameter float2 A = 1 2 3;\n" + programs + pass, "too many values for 'A'"},
        {"oversized array", "effect 1\nparameter float4 A[100000];\n" + programs + pass, "bad value '100000'"},
        {"sampler of a number", "effect 1\nparameter float A;\nsampler S = A;\n" + programs + pass,
         "'A' is not a texture parameter"},
        {"unknown render state",
         "effect 1\n" + programs + "technique T { pass P { vertex V; fragment F; state Fog = 1; } }",
         "unknown render state 'Fog'"},
        {"state number out of range",
         "effect 1\n" + programs + "technique T { pass P { vertex V; fragment F; state 300 = 1; } }",
         "bad value '300'"},
        {"unterminated program", "effect 1\nvertex V { void main() { }\n", "unterminated program 'V'"},
        {"unterminated string", "effect 1\nparameter string S = \"abc\n", "unterminated string"},
        {"NUL inside a program", std::string("effect 1\nvertex V { \0 }\n", 23), "NUL byte in program 'V'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartLog();
        EXPECT_EQ(FromMemory(c.text), KEST_NONE);
        const std::string log = Log();
        EXPECT_EQ(Count(log, "エフェクトの読み込みに失敗しました。"), 2u);
        // The arrow is accepted either as an HTML entity or as plain text; one of the two forms is
        // enough.
        const size_t error = log.find("  -&gt; Shader Compile Error [");
        const size_t plain = log.find("  -> Shader Compile Error [");
        EXPECT_TRUE(error != std::string::npos || plain != std::string::npos);
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        // Each case starts with an empty table, so slot 0 is the one a failed create would have
        // left taken.
        EXPECT_FALSE(Used(0));
    }
    // The slot is free again, and a file that failed is tried anew.
    WriteFile("data/shader/bad.fx", "effect 1\n");
    // The failure must not be remembered under the name: after the file is replaced, the same name
    // has to read it again and get slot 0.
    EXPECT_EQ(KestShaderFx::CreateFromFile("bad.fx"), KEST_NONE);
    WriteFile("data/shader/bad.fx", kFxOnePass);
    EXPECT_EQ(KestShaderFx::CreateFromFile("bad.fx"), 0u);
}

TEST_F(KestShaderFxTest, MissingFilesFullTablesAndOverlongNamesTakeNoSlot)
{
    StartLog();
    EXPECT_EQ(KestShaderFx::CreateFromFile("missing.fx"), KEST_NONE);
    EXPECT_NE(Log().find("ファイルの読み込みに失敗しました"), std::string::npos);
    EXPECT_FALSE(Used(0));

    // A name of 256 characters is refused outright; the file stored under its first 200 characters
    // must not be picked up in its place.
    const std::string longName(256, 'a');
    WriteFile("data/shader/" + longName.substr(0, 200), kFxOnePass);
    EXPECT_EQ(KestShaderFx::CreateFromFile(longName.c_str()), KEST_NONE);
    EXPECT_FALSE(Used(0));

    // Slots are handed out from 0 upwards, so each handle equals i. This also shows that the
    // failed creates above took nothing, as otherwise the first handle would not be 0. Once count
    // effects exist, the next create has to fail.
    for (u32 i = 0; i < g_workArea->shaderFx.count; ++i) ASSERT_EQ(FromMemory(kFxOnePass), i);
    StartLog();
    EXPECT_EQ(FromMemory(kFxOnePass), KEST_NONE);
    EXPECT_NE(Log().find("空きエフェクトが見つかりませんでした。"), std::string::npos);
}

TEST_F(KestShaderFxTest, ParametersResolveByNameAndSemanticWithTheirDefaults)
{
    const KestHandle h = FromMemory(kFxTwoTechniques);
    ASSERT_NE(h, KEST_NONE);
    std::vector<std::string> declared;
    // The result follows the order of KestShaderParameterNames, not that of the effect text, which
    // is why BoneWeightCount comes before MaterialDiffuse. The effect's Notes parameter is missing
    // from the result because the loop asks just for names in that table. A handle of 0 means not
    // found.
    for (const char* name : KestShaderParameterNames) {
        if (KestShaderFx::GetParameterByName(h, name) != 0) declared.push_back(name);
    }
    EXPECT_EQ(declared, (std::vector<std::string>{"mTransform", "BoneWeightCount", "LightIsUse", "MaterialDiffuse",
                                                  "SlideTextureU", "TextureStage0"}));
    EXPECT_EQ(KestShaderFx::GetParameterByName(KEST_NONE, "mTransform"), 0u);
    plat::GpuEffect* e = KestShaderFx::GetEffect(h);
    ASSERT_NE(e, nullptr);
    // The effect declares the semantic as DIFFUSE, so this lookup ignores case, unlike the one for
    // file names.
    EXPECT_EQ(e->GetParameterBySemantic(0, "diffuse"), KestShaderFx::GetParameterByName(h, "MaterialDiffuse"));
    EXPECT_EQ(e->GetParameterBySemantic(0, "NOSUCH"), 0u);
    // No technique has been selected; the first one in the text is in force from creation.
    EXPECT_EQ(e->Technique().name, "Main");

    // The first pass hands over every value as it stands, defaults included.
    u32 passes = 0;
    ClearCalls();
    ASSERT_TRUE(KestShaderFx::Begin(h, &passes));
    EXPECT_EQ(passes, 2u);
    KestShaderFx::BeginPass(h, 0);
    // Bools are recorded as 1 and 0, and a texture parameter that was not set is handed over as
    // null rather than skipped.
    const std::vector<std::string> uploads = Calls("Effect.Upload(");
    for (const char* line : {"Effect.Upload(MaterialDiffuse = 1 0 0 1)", "Effect.Upload(LightIsUse = 1 0 1 0)",
                             "Effect.Upload(BoneWeightCount = 2)", "Effect.Upload(TextureStage0 = null)",
                             "Effect.Upload(Notes = \"two passes\")"}) {
        EXPECT_NE(std::find(uploads.begin(), uploads.end(), line), uploads.end()) << line;
    }
    KestShaderFx::EndPass(h);
    KestShaderFx::End(h);
}

TEST_F(KestShaderFxTest, ValuesReachThePassOnlyAtItsStartOrACommit)
{
    const KestHandle h = FromMemory(kFxTwoTechniques);
    const KestShaderParamHandle slide = KestShaderFx::GetParameterByName(h, "SlideTextureU");
    const KestShaderParamHandle diffuse = KestShaderFx::GetParameterByName(h, "MaterialDiffuse");
    const KestShaderParamHandle lights = KestShaderFx::GetParameterByName(h, "LightIsUse");
    const KestShaderParamHandle bones = KestShaderFx::GetParameterByName(h, "BoneWeightCount");
    KestShaderFx::CommitChanges(h);  // before Begin: harmless
    const f32 green[4] = {0, 1, 0, 1};
    KestShaderFx::SetVector(h, diffuse, green);
    u32 passes = 0;
    ASSERT_TRUE(KestShaderFx::Begin(h, &passes));
    // Cleared between Begin and BeginPass, so the upload found below must come from the start of
    // the pass.
    ClearCalls();
    KestShaderFx::BeginPass(h, 0);
    EXPECT_EQ(Calls("Effect.Upload(MaterialDiffuse"),
              (std::vector<std::string>{"Effect.Upload(MaterialDiffuse = 0 1 0 1)"}));

    // Set inside the pass: nothing is handed over until the commit, and
    // then only what changed.
    ClearCalls();
    // Setting a value just stores it and marks it as changed. The commit then sends these two
    // parameters and leaves out the others, such as MaterialDiffuse, which went over at the start
    // of the pass.
    KestShaderFx::SetFloat(h, slide, 0.5f);
    KestShaderFx::SetInt(h, bones, 3);
    KestShaderFx::SetFloat(h, 0, 9.0f);  // the null parameter: nothing
    EXPECT_TRUE(Calls("Effect.Upload(").empty());
    KestShaderFx::CommitChanges(h);
    EXPECT_EQ(Calls("Effect.Upload("),
              (std::vector<std::string>{"Effect.Upload(SlideTextureU = 0.5)", "Effect.Upload(BoneWeightCount = 3)"}));

    // Arrays are cut to their declared length; bools read as 0 / 1.
    const i32 many[8] = {5, 0, 0, 7, 1, 1, 1, 1};
    KestShaderFx::SetBoolArray(h, lights, many, 8);
    ClearCalls();
    KestShaderFx::CommitChanges(h);
    EXPECT_EQ(Calls("Effect.Upload("), (std::vector<std::string>{"Effect.Upload(LightIsUse = 1 0 0 1)"}));
    KestShaderFx::EndPass(h);
    KestShaderFx::End(h);
}

TEST_F(KestShaderFxTest, EndRestoresTheStatesThePassesChangedAndClearsThePrograms)
{
    const KestHandle h = FromMemory(kFxTwoTechniques);
    // Known values set before Begin, each different from what the passes write, so that a state
    // End fails to put back would show.
    Kest3D::SetRenderState(168, 0xF);  // colour writes
    Kest3D::SetRenderState(22, 3);     // cull mode
    Kest3D::SetRenderState(7, 1);      // depth test
    u32 passes = 0;
    ASSERT_TRUE(KestShaderFx::Begin(h, &passes));
    ClearCalls();
    for (u32 p = 0; p < passes; ++p) {
        KestShaderFx::BeginPass(h, p);
        KestShaderFx::EndPass(h);
    }
    // EndPass puts nothing back: no restoring call stands between the two passes, so pass Green
    // runs with the cull mode that pass Red set.
    EXPECT_EQ(Calls("SetRenderState"), (std::vector<std::string>{"SetRenderState(168, 1)", "SetRenderState(22, 1)",
                                                                 "SetRenderState(168, 2)", "SetRenderState(7, 0)"}));
    EXPECT_EQ(Calls("Effect.BindPass"), (std::vector<std::string>{"Effect.BindPass(Red)", "Effect.BindPass(Green)"}));
    ClearCalls();
    KestShaderFx::End(h);
    // Each changed state is put back once, in rising order of its number, to its value from before
    // Begin. State 168 was set to 1 and then to 2, yet it returns to 15 and not to the 1 in
    // between. Compared with the whole record, the list also shows that End does nothing else on
    // the device.
    EXPECT_EQ(plat::NullGpuCalls(),
              (std::vector<std::string>{"SetRenderState(7, 1)", "SetRenderState(22, 3)", "SetRenderState(168, 15)",
                                        "SetVertexShader(null)", "SetPixelShader(null)"}));
    // A begin while begun, or a pass out of range, is refused by the effect.
    plat::GpuEffect* e = KestShaderFx::GetEffect(h);
    // Asked of the GpuEffect itself to get at its result codes. Here the effect has already ended,
    // so even the valid pass 0 is refused; after the next Begin, passes 0 and 1 exist and 2 is the
    // first number out of range.
    EXPECT_TRUE(plat::GpuFailed(e->BeginPass(0)));
    ASSERT_TRUE(KestShaderFx::Begin(h, &passes));
    EXPECT_TRUE(plat::GpuFailed(e->BeginPass(2)));
    EXPECT_TRUE(plat::GpuFailed(e->Begin(&passes, 0)));
    KestShaderFx::End(h);
}

TEST_F(KestShaderFxTest, TheCurrentEffectOverridesEveryHandleAndHoldsAReference)
{
    const KestHandle two = FromMemory(kFxTwoTechniques);
    const KestHandle one = FromMemory(kFxOnePass);
    u32 passes = 99;
    KestShaderFx::SetCurrent(one);
    // The handle names the two-pass effect, so a count of 1 can only come from the current one.
    // The 99 put in before shows that the count was really written.
    EXPECT_TRUE(KestShaderFx::Begin(two, &passes));
    EXPECT_EQ(passes, 1u);
    KestShaderFx::End(two);
    passes = 99;
    // An effect refuses a second Begin while begun, so this success shows that End(two) was also
    // redirected and closed the current effect.
    EXPECT_TRUE(KestShaderFx::Begin(KEST_NONE, &passes));
    EXPECT_EQ(passes, 1u);
    KestShaderFx::End(KEST_NONE);
    // Lookups are redirected too, so a parameter handle meant for a certain effect has to be
    // fetched while no other effect is current.
    EXPECT_EQ(KestShaderFx::GetParameterByName(two, "MaterialDiffuse"), 0u);  // resolved on "one"

    // Released by its creator, the current effect lives on; made current
    // again, it keeps its one reference; cleared, it goes.
    KestShaderFx::Release(one);
    EXPECT_TRUE(Used(one));
    // At this point the current setting holds the last reference. Dropping the old reference
    // before taking the new one would bring the count to 0 and destroy the effect that is being
    // set.
    KestShaderFx::SetCurrent(one);
    EXPECT_TRUE(Used(one));
    EXPECT_EQ(KestShaderFx::GetRefCount(one), 1u);
    StartLog();
    KestShaderFx::SetCurrent(KEST_NONE);
    EXPECT_FALSE(Used(one));
    EXPECT_NE(Log().find("KestShaderFx::Release"), std::string::npos);

    // Without a current effect, a slot without an effect begins nothing and
    // writes no pass count.
    passes = 99;
    // The slot was freed just above, so an old handle fails in the same way as KEST_NONE, and the
    // caller's 99 is left alone.
    EXPECT_FALSE(KestShaderFx::Begin(one, &passes));
    EXPECT_FALSE(KestShaderFx::Begin(KEST_NONE, &passes));
    EXPECT_EQ(passes, 99u);
}

TEST_F(KestShaderFxTest, EffectsHearTheDeviceResetAndKeepTheirValues)
{
    const KestHandle a = FromMemory(kFxTwoTechniques);
    const KestHandle b = FromMemory(kFxOnePass);
    const KestShaderParamHandle diffuse = KestShaderFx::GetParameterByName(a, "MaterialDiffuse");
    const f32 blue[4] = {0, 0, 1, 1};
    KestShaderFx::SetVector(a, diffuse, blue);
    ClearCalls();
    plat::GpuForceDeviceLost();
    Kest3D::ResetDevice(1);
    // Both effects hear of the loss before either hears of the reset, so nothing is rebuilt while
    // another effect has yet to let go.
    EXPECT_EQ(Calls("Effect.On"), (std::vector<std::string>{"Effect.OnLostDevice()", "Effect.OnLostDevice()",
                                                            "Effect.OnResetDevice()", "Effect.OnResetDevice()"}));
    EXPECT_TRUE(Used(a) && Used(b));
    // Handles fetched before the reset stay valid, so callers may keep them, and the stored value
    // is still the blue set above rather than the default 1 0 0 1.
    EXPECT_EQ(KestShaderFx::GetParameterByName(a, "MaterialDiffuse"), diffuse);
    EXPECT_EQ(*KestShaderFx::GetEffect(a)->Values(diffuse), (std::vector<f32>{0, 0, 1, 1}));
}

TEST_F(KestShaderFxTest, FinalizeDestroysEveryEffectWithItsLine)
{
    FromMemory(kFxOnePass);
    // This effect has two references, yet Finalize destroys it regardless of the count.
    KestShaderFx::AddRef(FromMemory(kFxOnePass));
    StartLog();
    KestShaderFx::Finalize();
    const std::string log = Log();
    EXPECT_NE(log.find("エフェクト Destroy [ No.0 ]"), std::string::npos);
    EXPECT_NE(log.find("エフェクト Destroy [ No.1 ]"), std::string::npos);
    // One release per effect, not per reference.
    EXPECT_EQ(Calls("Effect.Release()").size(), 2u);
    // TearDown calls Finalize again after this, so it has to cope with a table that is already
    // gone.
    EXPECT_EQ(g_workArea->shaderFx.table, nullptr);
}

}  // namespace
