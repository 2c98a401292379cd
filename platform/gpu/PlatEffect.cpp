// The effect file's parser and what every backend's effect shares.
#include "platform/gpu/PlatEffect.h"

#include "platform/gpu/PlatGpuAdapter.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

// Arrays are held to the size a device's constant registers allowed.
constexpr std::uint32_t kMaxArray = 256;
// The limit is checked as a sampler is added, so a ninth declaration makes the parse fail.
constexpr std::size_t kMaxSamplers = 8;

// Maps a state's name in the effect text to its number. State() compares names with exact case; a
// state without an entry here can still be written in a pass by its number.
struct StateName {
    const char* name;
    std::uint32_t state;
};
const StateName kStateNames[] = {
    {"ZEnable", kRsZEnable},
    {"FillMode", kRsFillMode},
    {"ShadeMode", kRsShadeMode},
    {"ZWriteEnable", kRsZWriteEnable},
    {"AlphaTestEnable", kRsAlphaTestEnable},
    {"SrcBlend", kRsSrcBlend},
    {"DestBlend", kRsDestBlend},
    {"CullMode", kRsCullMode},
    {"ZFunc", kRsZFunc},
    {"AlphaRef", kRsAlphaRef},
    {"AlphaFunc", kRsAlphaFunc},
    {"AlphaBlendEnable", kRsAlphaBlendEnable},
    {"FogEnable", kRsFogEnable},
    {"Lighting", kRsLighting},
    {"PointSize", kRsPointSize},
    {"ColorWriteEnable", kRsColorWriteEnable},
    {"BlendOp", kRsBlendOp},
};

// Maps a type word of the effect text to its parameter type. Two words may lead to one type:
// float4x4 and matrix both give kMatrix.
struct TypeName {
    const char* name;
    GpuParamType type;
};
const TypeName kTypeNames[] = {
    {"bool", GpuParamType::kBool},       {"int", GpuParamType::kInt},       {"float", GpuParamType::kFloat},
    {"float2", GpuParamType::kFloat2},   {"float3", GpuParamType::kFloat3}, {"float4", GpuParamType::kFloat4},
    {"float4x4", GpuParamType::kMatrix}, {"matrix", GpuParamType::kMatrix}, {"texture", GpuParamType::kTexture},
    {"string", GpuParamType::kString},
};

// The number of float slots one element takes in defaults and values_. Parameter() sizes the
// storage with it and Store() steps through the storage with it, so both must agree. A float3
// array of 4 takes 4 * 3 = 12 slots.
std::uint32_t Width(GpuParamType t)
{
    switch (t) {
        case GpuParamType::kFloat2:
            return 2;
        case GpuParamType::kFloat3:
            return 3;
        case GpuParamType::kFloat4:
            return 4;
        case GpuParamType::kMatrix:
            return 16;
        // Textures live in textures_ and strings in the parameter's text, so neither takes float
        // slots and their value vectors stay empty.
        case GpuParamType::kTexture:
        case GpuParamType::kString:
            return 0;
        default:
            return 1;
    }
}

bool IsIntegral(GpuParamType t)
{
    return t == GpuParamType::kBool || t == GpuParamType::kInt;
}

// Puts an integer's bit pattern into a float slot without converting its value, so that one float
// vector can hold ints too. The integer 1 becomes the float with bits 0x00000001, not 1.0f;
// whoever reads a bool or int slot has to copy the bits back. memcpy avoids the undefined
// behaviour of a pointer cast.
float IntBits(std::int32_t v)
{
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// Keywords have no kind of their own: they arrive as kIdent and are told apart by their text. A
// kPunct token is one character long.
enum class Tok { kEnd, kIdent, kNumber, kString, kPunct };

// A recursive descent parser that reads the text once, with one current token in kind_ and token_
// and no way back. Number, Whole and IsPunct look at the current token, while Expect and Ident
// first move to the next one. A step that fails returns false, and its callers pass that up to
// Run.
class Parser {
public:
    Parser(const char* text, std::size_t size) : p_(text), end_(text + size) {}

    bool Run(GpuEffectDesc* desc)
    {
        desc_ = desc;
        if (!Next() || kind_ != Tok::kIdent || token_ != "effect") return Fail("not an effect file");
        // The version is compared as text, so "1.0" is refused although its value is the same.
        if (!Next() || kind_ != Tok::kNumber || token_ != "1") return Fail("unsupported effect version");
        // Next returns false only after a failure, while the end of the text is a token of its
        // own. The loop can therefore stop in two ways, and the failed_ test after it tells them
        // apart.
        while (Next()) {
            if (kind_ == Tok::kEnd) break;
            if (kind_ != Tok::kIdent) return Fail("unexpected '" + token_ + "'");
            bool ok;
            if (token_ == "parameter") {
                ok = Parameter();
            } else if (token_ == "sampler") {
                ok = Sampler();
            } else if (token_ == "vertex" || token_ == "fragment") {
                ok = Program(token_ == "vertex");
            } else if (token_ == "technique") {
                ok = Technique();
            } else {
                return Fail("unknown keyword '" + token_ + "'");
            }
            if (!ok) return false;
        }
        if (failed_) return false;
        // GpuEffect::Technique() takes techniques[0] without a check, so a description must not
        // leave the parser without a technique.
        if (desc_->techniques.empty()) return Fail("no technique");
        return Link();
    }
    const std::string& Error() const { return error_; }

private:
    // Keeps the first message only, since a later one would merely follow from it. The line is the
    // one the scanner has reached. Returning false lets callers write "return Fail(...)".
    bool Fail(const std::string& what)
    {
        if (!failed_) error_ = "line " + std::to_string(line_) + ": " + what;
        failed_ = true;
        return false;
    }

    void SkipSpace()
    {
        for (;;) {
            while (p_ < end_ && std::isspace(static_cast<unsigned char>(*p_))) {
                if (*p_ == '\n') ++line_;
                ++p_;
            }
            // The line comment is skipped up to its newline but not past it, so that the
            // whitespace loop above counts the line.
            if (end_ - p_ >= 2 && p_[0] == '/' && p_[1] == '/') {
                while (p_ < end_ && *p_ != '\n') ++p_;
            } else if (end_ - p_ >= 2 && p_[0] == '/' && p_[1] == '*') {
                p_ += 2;
                while (p_ < end_ && !(end_ - p_ >= 2 && p_[0] == '*' && p_[1] == '/')) {
                    if (*p_ == '\n') ++line_;
                    ++p_;
                }
                if (p_ >= end_) {
                    Fail("unterminated comment");
                    return;
                }
                p_ += 2;
            } else {
                return;
            }
        }
    }

    // The next token into kind_ and token_; false after a failure.
    bool Next()
    {
        SkipSpace();
        // SkipSpace returns nothing, so an unterminated comment shows only through failed_.
        if (failed_) return false;
        token_.clear();
        if (p_ >= end_) {
            kind_ = Tok::kEnd;
            return true;
        }
        const char c = *p_;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (p_ < end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '_')) token_ += *p_++;
            kind_ = Tok::kIdent;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
            // Takes letters and signs greedily and leaves the judgement to Number. This lets
            // "1e-5" and "0xFF" through as one token, but "1-2" also becomes one token and is
            // refused later. The NUL test is needed because strchr finds the terminator when asked
            // for '\0'.
            while (p_ < end_ && *p_ != '\0' &&
                   (std::isalnum(static_cast<unsigned char>(*p_)) || std::strchr("+-.", *p_))) {
                token_ += *p_++;
            }
            kind_ = Tok::kNumber;
        } else if (c == '"') {
            ++p_;
            while (p_ < end_ && *p_ != '"' && *p_ != '\n') token_ += *p_++;
            if (p_ >= end_ || *p_ != '"') return Fail("unterminated string");
            ++p_;
            kind_ = Tok::kString;
        } else if (std::strchr(";:<>={}[],", c) && c != '\0') {
            token_ = c;
            ++p_;
            kind_ = Tok::kPunct;
        } else {
            return Fail("unexpected character");
        }
        return true;
    }

    // Moves to the next token and demands that it is this punctuation; IsPunct asks the same of
    // the current token without moving.
    bool Expect(const char* punct)
    {
        if (!Next()) return false;
        if (kind_ != Tok::kPunct || token_ != punct) return Fail(std::string("'") + punct + "' expected");
        return true;
    }
    bool Ident(std::string* out, const char* what)
    {
        if (!Next()) return false;
        if (kind_ != Tok::kIdent) return Fail(std::string(what) + " expected");
        *out = token_;
        return true;
    }
    bool IsPunct(const char* punct) const { return kind_ == Tok::kPunct && token_ == punct; }

    // The current token as a number (true and false count as 1 and 0).
    bool Number(double* out)
    {
        if (kind_ == Tok::kIdent && (token_ == "true" || token_ == "false")) {
            *out = token_ == "true" ? 1.0 : 0.0;
            return true;
        }
        if (kind_ != Tok::kNumber) return Fail("number expected");
        // strtod sets errno on a range error but does not clear it on success, so an old value has
        // to go first.
        errno = 0;
        char* stop = nullptr;
        *out = std::strtod(token_.c_str(), &stop);
        // The whole token must be used up: "1.5f" stops at the "f" and fails, and "1e999" fails
        // with ERANGE.
        if (*stop != '\0' || errno == ERANGE) return Fail("bad number '" + token_ + "'");
        return true;
    }
    // Reads the current token as a whole number from 0 to limit. As Number takes true and false, a
    // render state may be written "= true" and gets 1.
    bool Whole(std::uint32_t* out, std::uint32_t limit)
    {
        double d = 0;
        if (!Number(&d)) return false;
        // The range is tested before the cast, as converting a double outside the target's range
        // is undefined. The round trip then finds fractions: 2.5 becomes 2, which differs from
        // 2.5.
        if (d < 0 || d > limit || d != static_cast<double>(static_cast<std::uint32_t>(d))) {
            return Fail("bad value '" + token_ + "'");
        }
        *out = static_cast<std::uint32_t>(d);
        return true;
    }

    int FindParameter(const std::string& name) const
    {
        for (std::size_t i = 0; i < desc_->parameters.size(); ++i) {
            if (desc_->parameters[i].name == name) return int(i);
        }
        return -1;
    }
    // Parameters and samplers share one set of names; programs are checked among themselves in
    // Program().
    bool NameTaken(const std::string& name) const
    {
        if (FindParameter(name) >= 0) return true;
        for (const GpuEffectSampler& s : desc_->samplers) {
            if (s.name == name) return true;
        }
        return false;
    }

    // parameter TYPE NAME [N] [: SEMANTIC] [< annotations >] [= defaults] ;
    bool Parameter()
    {
        GpuEffectParameter param;
        std::string type;
        if (!Ident(&type, "parameter type")) return false;
        bool known = false;
        for (const TypeName& t : kTypeNames) {
            if (type == t.name) param.type = t.type, known = true;
        }
        if (!known) return Fail("unknown parameter type '" + type + "'");
        if (!Ident(&param.name, "parameter name")) return false;
        if (NameTaken(param.name)) return Fail("'" + param.name + "' declared twice");
        if (!Next()) return false;
        if (IsPunct("[")) {
            if (!Next() || !Whole(&param.count, kMaxArray)) return false;
            if (param.count == 0) return Fail("empty array");
            if (param.type == GpuParamType::kTexture || param.type == GpuParamType::kString) {
                return Fail("no arrays of " + type);
            }
            // Tells "float x[1]" from "float x", which both have a count of 1.
            param.array = true;
            if (!Expect("]") || !Next()) return false;
        }
        if (IsPunct(":")) {
            if (!Ident(&param.semantic, "semantic") || !Next()) return false;
        }
        if (IsPunct("<")) {
            if (!Annotations(&param) || !Next()) return false;
        }
        if (IsPunct("=")) {
            if (!Defaults(&param)) return false;
        }
        if (!IsPunct(";")) return Fail("';' expected");
        // The size is known only here, after type and count. Fewer defaults than slots are filled
        // up with zeros, more are an error: float3 with "= 1" becomes 1, 0, 0, and with four
        // values it fails.
        const std::uint32_t size = param.count * Width(param.type);
        if (param.defaults.size() > size) return Fail("too many values for '" + param.name + "'");
        param.defaults.resize(size, IsIntegral(param.type) ? IntBits(0) : 0.0f);
        desc_->parameters.push_back(std::move(param));
        return true;
    }

    // Reads "TYPE NAME = VALUE ;" entries until ">", which is left as the current token. The type
    // word is not looked up in kTypeNames, and the value is kept as the text of its token, so a
    // number stays as it was written.
    bool Annotations(GpuEffectParameter* param)
    {
        for (;;) {
            if (!Next()) return false;
            if (IsPunct(">")) return true;
            GpuEffectAnnotation a;
            if (kind_ != Tok::kIdent) return Fail("annotation type expected");
            a.type = token_;
            if (!Ident(&a.name, "annotation name") || !Expect("=") || !Next()) return false;
            if (kind_ != Tok::kString && kind_ != Tok::kNumber && kind_ != Tok::kIdent) {
                return Fail("annotation value expected");
            }
            a.value = token_;
            param->annotations.push_back(std::move(a));
            if (!Expect(";")) return false;
        }
    }

    // = value | { value, value ... } ; leaves the token after the values.
    bool Defaults(GpuEffectParameter* param)
    {
        if (!Next()) return false;
        if (param->type == GpuParamType::kString) {
            if (kind_ != Tok::kString) return Fail("string expected");
            param->text = token_;
            return Next();
        }
        if (param->type == GpuParamType::kTexture) return Fail("a texture takes no value");
        // Braces decide where the list ends: with them at "}", without them at ";". Commas are
        // skipped wherever they stand, so "1 2 3", "1, 2, 3" and a trailing comma read alike.
        const bool braced = IsPunct("{");
        if (braced && !Next()) return false;
        for (;;) {
            if (IsPunct(",")) {
                if (!Next()) return false;
                continue;
            }
            if (braced && IsPunct("}")) return Next();
            // The ";" is left for Parameter() to check. At the end of the text this also returns
            // true, and Parameter() then reports the missing ";".
            if (!braced && (IsPunct(";") || kind_ == Tok::kEnd)) return true;
            double d = 0;
            if (!Number(&d)) return false;
            // Only bounds the memory a long list can take while it is read; the exact limit
            // depends on type and count and is checked in Parameter().
            if (param->defaults.size() > kMaxArray * 16) return Fail("too many values");
            if (IsIntegral(param->type)) {
                if (d < -2147483648.0 || d > 2147483647.0) return Fail("bad value '" + token_ + "'");
                // A bool is true for any value but 0, so 0.5 counts as true, while an int drops
                // its fraction: 2.7 becomes 2.
                const std::int32_t v = param->type == GpuParamType::kBool ? (d != 0) : std::int32_t(d);
                param->defaults.push_back(IntBits(v));
            } else {
                param->defaults.push_back(float(d));
            }
            if (!Next()) return false;
        }
    }

    // sampler NAME = TEXTUREPARAM [filter point|linear] [address MODE] ;
    // sampler NAME stage N ;
    bool Sampler()
    {
        GpuEffectSampler s;
        if (!Ident(&s.name, "sampler name")) return false;
        if (NameTaken(s.name)) return Fail("'" + s.name + "' declared twice");
        if (!Next()) return false;
        // A sampler has either a stage or a texture parameter, and the other index stays -1. The
        // stage form takes no filter or address options.
        if (kind_ == Tok::kIdent && token_ == "stage") {
            std::uint32_t stage = 0;
            if (!Next() || !Whole(&stage, 3)) return false;
            s.stage = int(stage);
            if (!Next()) return false;
        } else if (IsPunct("=")) {
            std::string texture;
            if (!Ident(&texture, "texture parameter")) return false;
            // The lookup sees only what has been parsed so far, so the texture parameter must be
            // declared before its sampler.
            s.parameter = FindParameter(texture);
            if (s.parameter < 0 || desc_->parameters[std::size_t(s.parameter)].type != GpuParamType::kTexture) {
                return Fail("'" + texture + "' is not a texture parameter");
            }
            for (;;) {
                if (!Next()) return false;
                // The first token that is no identifier ends the options; the check after the
                // branches requires it to be ";".
                if (kind_ != Tok::kIdent) break;
                // The option word is copied because Ident overwrites token_ with the option's
                // value.
                std::string option = token_, value;
                if (!Ident(&value, "option value")) return false;
                if (option == "filter" && (value == "point" || value == "linear")) {
                    s.linear = value == "linear";
                } else if (option == "address" && value == "wrap") {
                    s.address = kTexAddressWrap;
                } else if (option == "address" && value == "clamp") {
                    s.address = kTexAddressClamp;
                } else if (option == "address" && value == "mirror") {
                    s.address = kTexAddressMirror;
                } else {
                    return Fail("bad sampler option '" + option + " " + value + "'");
                }
            }
        } else {
            return Fail("'=' or 'stage' expected");
        }
        if (!IsPunct(";")) return Fail("';' expected");
        if (desc_->samplers.size() >= kMaxSamplers) return Fail("too many samplers");
        desc_->samplers.push_back(std::move(s));
        return true;
    }

    // vertex NAME { GLSL } : the source runs to the brace that balances the
    // first, outside GLSL comments.
    bool Program(bool vertex)
    {
        GpuEffectProgram program;
        program.vertex = vertex;
        if (!Ident(&program.name, "program name")) return false;
        // A vertex and a fragment program cannot share a name either, as the kind is not compared.
        for (const GpuEffectProgram& p : desc_->programs) {
            if (p.name == program.name) return Fail("program '" + program.name + "' declared twice");
        }
        SkipSpace();
        if (failed_) return false;
        if (p_ >= end_ || *p_ != '{') return Fail("'{' expected");
        ++p_;
        // Taken right after the opening brace, where the source begins, so the first line of the
        // source is this line of the file even when only a newline follows the brace.
        program.line = line_;
        const char* start = p_;
        int depth = 1;
        // Scans characters rather than tokens, since Next would refuse GLSL such as "(". Comments
        // are skipped whole, so a lone brace inside one does not change the depth, yet their text
        // stays in the source.
        while (p_ < end_) {
            if (end_ - p_ >= 2 && p_[0] == '/' && p_[1] == '/') {
                while (p_ < end_ && *p_ != '\n') ++p_;
                continue;
            }
            if (end_ - p_ >= 2 && p_[0] == '/' && p_[1] == '*') {
                p_ += 2;
                while (p_ < end_ && !(end_ - p_ >= 2 && p_[0] == '*' && p_[1] == '/')) {
                    if (*p_ == '\n') ++line_;
                    ++p_;
                }
                if (p_ < end_) p_ += 2;
                continue;
            }
            if (*p_ == '\n') ++line_;
            if (*p_ == '\0') return Fail("NUL byte in program '" + program.name + "'");
            if (*p_ == '{') ++depth;
            // Stops on the closing brace, which is left out of the source. For "{ a { b } c }" the
            // depth goes 1, 2, 1, 0 and the scan ends at the last brace.
            if (*p_ == '}' && --depth == 0) break;
            ++p_;
        }
        if (p_ >= end_) return Fail("unterminated program '" + program.name + "'");
        program.source.assign(start, p_);
        ++p_;
        desc_->programs.push_back(std::move(program));
        return true;
    }

    // technique NAME { pass NAME { vertex V; fragment F; state S = v; } ... }
    bool Technique()
    {
        GpuEffectTechnique technique;
        if (!Ident(&technique.name, "technique name") || !Expect("{")) return false;
        for (;;) {
            if (!Next()) return false;
            if (IsPunct("}")) break;
            if (kind_ != Tok::kIdent || token_ != "pass") return Fail("'pass' expected");
            GpuEffectPass pass;
            if (!Ident(&pass.name, "pass name") || !Expect("{")) return false;
            for (;;) {
                if (!Next()) return false;
                if (IsPunct("}")) break;
                if (kind_ != Tok::kIdent) return Fail("pass entry expected");
                // Copied because reading the entry overwrites token_, and the word is still needed
                // for the lookup and the messages.
                const std::string what = token_;
                if (what == "vertex" || what == "fragment") {
                    std::string name;
                    if (!Ident(&name, "program name")) return false;
                    int found = -1;
                    for (std::size_t i = 0; i < desc_->programs.size(); ++i) {
                        // The kind must match too, so a pass cannot name a fragment program as its
                        // vertex program. Only programs declared before the technique are found.
                        if (desc_->programs[i].name == name && desc_->programs[i].vertex == (what == "vertex")) {
                            found = int(i);
                        }
                    }
                    if (found < 0) return Fail("no " + what + " program '" + name + "'");
                    (what == "vertex" ? pass.vertex : pass.fragment) = found;
                } else if (what == "state") {
                    if (!State(&pass)) return false;
                } else {
                    return Fail("unknown keyword '" + what + "'");
                }
                if (!Expect(";")) return false;
            }
            // Both indices start at -1, so a pass that reaches the description has valid indices
            // for both programs.
            if (pass.vertex < 0 || pass.fragment < 0) return Fail("pass '" + pass.name + "' lacks a program");
            technique.passes.push_back(std::move(pass));
        }
        if (technique.passes.empty()) return Fail("technique '" + technique.name + "' has no pass");
        desc_->techniques.push_back(std::move(technique));
        return true;
    }

    // Reads "S = v" after the word "state"; the closing ";" is left to Technique(). S is a name
    // from kStateNames or a number below kGpuStateCount.
    bool State(GpuEffectPass* pass)
    {
        GpuEffectState st{};
        if (!Next()) return false;
        if (kind_ == Tok::kIdent) {
            bool known = false;
            for (const StateName& n : kStateNames) {
                if (token_ == n.name) st.state = n.state, known = true;
            }
            if (!known) return Fail("unknown render state '" + token_ + "'");
        } else if (!Whole(&st.state, kGpuStateCount - 1)) {
            return false;
        }
        if (!Expect("=") || !Next() || !Whole(&st.value, 0xFFFFFFFFu)) return false;
        pass->states.push_back(st);
        return true;
    }

    // Checks what needs the whole file: nothing yet beyond the passes.
    bool Link() { return true; }

    const char* p_;
    const char* end_;
    int line_ = 1;
    Tok kind_ = Tok::kEnd;
    std::string token_, error_;
    bool failed_ = false;
    GpuEffectDesc* desc_ = nullptr;
};

bool AcceptsBoolInt(GpuParamType t)
{
    return IsIntegral(t);
}
bool AcceptsFloats(GpuParamType t)
{
    return !IsIntegral(t) && t != GpuParamType::kTexture && t != GpuParamType::kString;
}
bool AcceptsVector(GpuParamType t)
{
    return AcceptsFloats(t) && t != GpuParamType::kMatrix;
}
bool AcceptsMatrix(GpuParamType t)
{
    return t == GpuParamType::kMatrix;
}
bool AcceptsString(GpuParamType t)
{
    return t == GpuParamType::kString;
}
bool AcceptsTexture(GpuParamType t)
{
    return t == GpuParamType::kTexture;
}

// Swaps rows and columns of a 4x4 matrix: m[1], row 0 column 1, goes to out[4]. The two arrays
// must not overlap, since out is written while m is still being read.
void Transposed(const float* m, float* out)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = m[r * 4 + c];
    }
}

}  // namespace

// The description is emptied first and again after a failure, so a caller never sees a half-read
// one. The text needs no terminating NUL, as the parser works by size. error may be null.
bool GpuParseEffect(const void* data, std::size_t size, GpuEffectDesc* desc, std::string* error)
{
    *desc = GpuEffectDesc{};
    if (!data) {
        if (error) *error = "no effect data";
        return false;
    }
    Parser parser(static_cast<const char*>(data), size);
    if (parser.Run(desc)) return true;
    if (error) *error = parser.Error();
    *desc = GpuEffectDesc{};
    return false;
}

// values_, dirty_ and textures_ run parallel to the parameters, with handle p at index p - 1. The
// loop reads desc_ because the argument has been moved from. The values are copies, so the
// defaults in the description stay as parsed. No reference is taken on the device.
GpuEffect::GpuEffect(GpuDevice* device, GpuEffectDesc desc) : device_(device), desc_(std::move(desc))
{
    for (const GpuEffectParameter& p : desc_.parameters) values_.push_back(p.defaults);
    dirty_.assign(desc_.parameters.size(), true);
    textures_.assign(desc_.parameters.size(), nullptr);
}

GpuEffect::~GpuEffect()
{
    for (GpuTexture* t : textures_) {
        if (t) t->Release();
    }
}

std::uint32_t GpuEffect::Release()
{
    // The count is copied to a local because the member is gone once the effect has deleted
    // itself.
    const std::uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
}

// Opens the sequence Begin, then BeginPass and EndPass for the passes, then End. A second Begin
// before End is refused, as it would discard the saved render states that End has yet to put back.
GpuResult GpuEffect::Begin(std::uint32_t* passes, std::uint32_t flags)
{
    if (begun_) return kGpuErrInvalidCall;
    begun_ = true;
    dontSaveShaders_ = (flags & kEffectDontSaveShaderState) != 0;
    saved_.clear();
    if (passes) *passes = std::uint32_t(Technique().passes.size());
    return kGpuOk;
}

// Sets the pass's render states, binds its programs and uploads the values. Passes do not nest:
// pass_ must be -1, so EndPass has to come between two of them.
GpuResult GpuEffect::BeginPass(std::uint32_t pass)
{
    if (!begun_ || pass_ >= 0 || pass >= Technique().passes.size()) return kGpuErrInvalidCall;
    const GpuEffectPass& p = Technique().passes[pass];
    for (const GpuEffectState& st : p.states) {
        bool known = false;
        // A state is saved only the first time a pass touches it after Begin. If it was 5, pass 0
        // sets 2 and pass 1 sets 6, saved_ keeps the 5; saving again in pass 1 would make End
        // restore 2.
        for (const GpuEffectState& s : saved_) known = known || s.state == st.state;
        if (!known) {
            std::uint32_t old = 0;
            if (!GpuFailed(device_->GetRenderState(st.state, &old))) saved_.push_back({st.state, old});
        }
        device_->SetRenderState(st.state, st.value);
    }
    BindPass(p);
    Upload(p, true);
    // Every value has just been handed over, so the marks can go. They are cleared after Upload
    // because a backend may read them there.
    dirty_.assign(dirty_.size(), false);
    pass_ = int(pass);
    return kGpuOk;
}

GpuResult GpuEffect::CommitChanges()
{
    // Outside a pass there is nothing to hand over yet: the next pass's
    // start takes every value as it stands.
    if (pass_ < 0) return kGpuOk;
    Upload(Technique().passes[std::size_t(pass_)], false);
    dirty_.assign(dirty_.size(), false);
    return kGpuOk;
}

// Only closes the pass. Its render states and programs stay in force until End, so the next pass
// starts with the states this one left.
GpuResult GpuEffect::EndPass()
{
    if (pass_ < 0) return kGpuErrInvalidCall;
    pass_ = -1;
    return kGpuOk;
}

GpuResult GpuEffect::End()
{
    if (!begun_) return kGpuErrInvalidCall;
    // A pass still open is closed here, so End may follow BeginPass directly.
    if (pass_ >= 0) EndPass();
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) device_->SetRenderState(it->state, it->value);
    saved_.clear();
    begun_ = false;
    // Without the flag both programs are set to null, not to those bound before Begin.
    if (!dontSaveShaders_) {
        device_->SetVertexShader(nullptr);
        device_->SetPixelShader(nullptr);
    }
    return kGpuOk;
}

// The first argument, the parent, is ignored, as parameters form one flat list. The comparison is
// exact, unlike the one for semantics.
GpuParamHandle GpuEffect::GetParameterByName(GpuParamHandle, const char* name) const
{
    if (!name) return 0;
    for (std::size_t i = 0; i < desc_.parameters.size(); ++i) {
        if (desc_.parameters[i].name == name) return GpuParamHandle(i + 1);
    }
    return 0;
}

GpuParamHandle GpuEffect::GetParameterBySemantic(GpuParamHandle, const char* semantic) const
{
    // An empty semantic is refused because it would match the first parameter declared without
    // one.
    if (!semantic || !*semantic) return 0;
    for (std::size_t i = 0; i < desc_.parameters.size(); ++i) {
        if (strcasecmp(desc_.parameters[i].semantic.c_str(), semantic) == 0) return GpuParamHandle(i + 1);
    }
    return 0;
}

GpuEffectParameter* GpuEffect::Param(GpuParamHandle p, bool (*accepts)(GpuParamType))
{
    // Handle 0 is tested first, as p - 1 would wrap around for it.
    if (p == 0 || p > desc_.parameters.size()) return nullptr;
    GpuEffectParameter& param = desc_.parameters[p - 1];
    return accepts(param.type) ? &param : nullptr;
}

// Writes count elements of `width` floats into the parameter, each element
// filling as much of a parameter element as both hold; a count past the
// declared array is cut to it.
GpuResult GpuEffect::Store(GpuParamHandle p, bool (*accepts)(GpuParamType), const float* values, std::uint32_t count,
                           std::uint32_t width)
{
    GpuEffectParameter* param = Param(p, accepts);
    if (!param || (!values && count)) return kGpuErrInvalidCall;
    std::vector<float>& v = values_[p - 1];
    const std::uint32_t own = Width(param->type);
    // A width of 0 ignores element borders: SetFloat on a float3 changes only its first component,
    // and 16 floats given to a matrix fill it in storage order.
    if (width == 0) {
        // A flat run of floats from the start.
        std::memcpy(v.data(), values, sizeof(float) * std::min<std::size_t>(count, v.size()));
    } else {
        const std::uint32_t n = std::min(count, param->count);
        for (std::uint32_t i = 0; i < n; ++i) {
            // Source and target advance by different steps. Vectors given to a float3 array are
            // read 4 floats apart and written 3 apart, so element 1 goes from values[4..6] to
            // v[3..5] and its w is dropped.
            std::memcpy(&v[std::size_t(i) * own], values + std::size_t(i) * width,
                        sizeof(float) * std::min(own, width));
        }
    }
    dirty_[p - 1] = true;
    return kGpuOk;
}

GpuResult GpuEffect::SetBool(GpuParamHandle p, std::int32_t value)
{
    return SetBoolArray(p, &value, 1);
}

// Serves the int setters as well. What is stored depends on the parameter's type, not on the
// setter: 7 becomes 1 in a bool parameter and stays 7 in an int one, even through SetBool.
GpuResult GpuEffect::SetBoolArray(GpuParamHandle p, const std::int32_t* values, std::uint32_t count)
{
    GpuEffectParameter* param = Param(p, AcceptsBoolInt);
    if (!param || (!values && count)) return kGpuErrInvalidCall;
    std::vector<float>& v = values_[p - 1];
    for (std::uint32_t i = 0; i < count && i < v.size(); ++i) {
        v[i] = IntBits(param->type == GpuParamType::kBool ? values[i] != 0 : values[i]);
    }
    dirty_[p - 1] = true;
    return kGpuOk;
}

GpuResult GpuEffect::SetInt(GpuParamHandle p, std::int32_t value)
{
    return SetBoolArray(p, &value, 1);
}

GpuResult GpuEffect::SetIntArray(GpuParamHandle p, const std::int32_t* values, std::uint32_t count)
{
    return SetBoolArray(p, values, count);
}

GpuResult GpuEffect::SetFloat(GpuParamHandle p, float value)
{
    return Store(p, AcceptsFloats, &value, 1, 0);
}

GpuResult GpuEffect::SetFloatArray(GpuParamHandle p, const float* values, std::uint32_t count)
{
    return Store(p, AcceptsFloats, values, count, 0);
}

GpuResult GpuEffect::SetVector(GpuParamHandle p, const float* xyzw)
{
    return Store(p, AcceptsVector, xyzw, 1, 4);
}

GpuResult GpuEffect::SetVectorArray(GpuParamHandle p, const float* xyzw, std::uint32_t count)
{
    return Store(p, AcceptsVector, xyzw, count, 4);
}

GpuResult GpuEffect::SetMatrix(GpuParamHandle p, const float* m)
{
    return Store(p, AcceptsMatrix, m, 1, 16);
}

GpuResult GpuEffect::SetMatrixArray(GpuParamHandle p, const float* m, std::uint32_t count)
{
    return Store(p, AcceptsMatrix, m, count, 16);
}

GpuResult GpuEffect::SetMatrixTranspose(GpuParamHandle p, const float* m)
{
    return SetMatrixTransposeArray(p, m, 1);
}

GpuResult GpuEffect::SetMatrixTransposeArray(GpuParamHandle p, const float* m, std::uint32_t count)
{
    GpuEffectParameter* param = Param(p, AcceptsMatrix);
    if (!param || (!m && count)) return kGpuErrInvalidCall;
    // Cut to the declared array before the temporary is made, so a large count neither allocates
    // nor reads more than the parameter can hold.
    const std::uint32_t n = std::min(count, param->count);
    std::vector<float> t(std::size_t(n) * 16);
    for (std::uint32_t i = 0; i < n; ++i) Transposed(m + std::size_t(i) * 16, &t[std::size_t(i) * 16]);
    return Store(p, AcceptsMatrix, t.data(), n, 16);
}

// The text goes straight into the description, where Desc() shows it. Nothing is marked dirty, as
// a string has no value slots.
GpuResult GpuEffect::SetString(GpuParamHandle p, const char* text)
{
    GpuEffectParameter* param = Param(p, AcceptsString);
    if (!param || !text) return kGpuErrInvalidCall;
    param->text = text;
    return kGpuOk;
}

GpuResult GpuEffect::SetTexture(GpuParamHandle p, GpuTexture* texture)
{
    if (!Param(p, AcceptsTexture)) return kGpuErrInvalidCall;
    // Only the backends' own textures can be held; they all keep their
    // texels in memory.
    auto* held = dynamic_cast<GpuMemoryTexture*>(texture);
    // The new reference is taken before the old one is dropped. If the same texture is set again
    // and the effect holds its last reference, the other order would destroy it. A null texture
    // empties the slot.
    if (held) held->AddRef();
    if (textures_[p - 1]) textures_[p - 1]->Release();
    textures_[p - 1] = held;
    dirty_[p - 1] = true;
    return kGpuOk;
}

// For bool and int parameters the floats carry integer bits as made by IntBits, not converted
// numbers.
const std::vector<float>* GpuEffect::Values(GpuParamHandle p) const
{
    if (p == 0 || p > values_.size()) return nullptr;
    return &values_[p - 1];
}

GpuResult GpuCreateEffect(GpuDevice* device, const void* data, std::uint32_t size, GpuEffect** effect,
                          std::string* errors)
{
    if (!effect) return kGpuErrInvalidCall;
    *effect = nullptr;
    if (!device) return kGpuErrInvalidCall;
    GpuEffectDesc desc;
    if (!GpuParseEffect(data, size, &desc, errors)) return kGpuErrFail;
    return device->CreateEffect(desc, effect, errors);
}

}  // namespace plat
