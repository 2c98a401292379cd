/*
 * Turns an .x image into a tree of XFileData objects and reads their packed bodies back.
 * XFileDocument::Parse checks the 16-byte header, unpacks a compressed body, and runs a Lexer that
 * gives text and binary files the same tokens. XFileParser first learns the standard templates,
 * then builds the tree, packing an object's values by its template when its closing brace is met,
 * and links references once the whole tree exists. XCursor later walks the packed bytes, so its
 * reads must follow the member order of the template. The first error met is the one kept.
 */
#include "platform/d3dx/PlatXFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

#include <zlib.h>

namespace plat {

namespace {

// The standard templates of model files, in the text form files declare
// them in. A file that declares one of these names again keeps this layout.
const char kStandardTemplates[] = R"(
template Header { WORD major; WORD minor; DWORD flags; }
template Vector { FLOAT x; FLOAT y; FLOAT z; }
template Coords2d { FLOAT u; FLOAT v; }
template Matrix4x4 { array FLOAT matrix[16]; }
template ColorRGBA { FLOAT red; FLOAT green; FLOAT blue; FLOAT alpha; }
template ColorRGB { FLOAT red; FLOAT green; FLOAT blue; }
template IndexedColor { DWORD index; ColorRGBA indexColor; }
template Boolean { WORD truefalse; }
template Boolean2d { Boolean u; Boolean v; }
template MaterialWrap { Boolean u; Boolean v; }
template TextureFilename { STRING filename; }
template Material { ColorRGBA faceColor; FLOAT power; ColorRGB specularColor; ColorRGB emissiveColor; [...] }
template MeshFace { DWORD nFaceVertexIndices; array DWORD faceVertexIndices[nFaceVertexIndices]; }
template MeshFaceWraps { DWORD nFaceWrapValues; array Boolean2d faceWrapValues[nFaceWrapValues]; }
template MeshTextureCoords { DWORD nTextureCoords; array Coords2d textureCoords[nTextureCoords]; }
template MeshMaterialList { DWORD nMaterials; DWORD nFaceIndexes; array DWORD faceIndexes[nFaceIndexes]; [Material] }
template MeshNormals { DWORD nNormals; array Vector normals[nNormals]; DWORD nFaceNormals;
                       array MeshFace faceNormals[nFaceNormals]; }
template MeshVertexColors { DWORD nVertexColors; array IndexedColor vertexColors[nVertexColors]; }
template Mesh { DWORD nVertices; array Vector vertices[nVertices]; DWORD nFaces; array MeshFace faces[nFaces]; [...] }
template FrameTransformMatrix { Matrix4x4 frameMatrix; }
template Frame { [...] }
template FloatKeys { DWORD nValues; array FLOAT values[nValues]; }
template TimedFloatKeys { DWORD time; FloatKeys tfkeys; }
template AnimationKey { DWORD keyType; DWORD nKeys; array TimedFloatKeys keys[nKeys]; }
template AnimationOptions { DWORD openclosed; DWORD positionquality; }
template Animation { [...] }
template AnimationSet { [Animation] }
template AnimTicksPerSecond { DWORD AnimTicksPerSecond; }
template XSkinMeshHeader { WORD nMaxSkinWeightsPerVertex; WORD nMaxSkinWeightsPerFace; WORD nBones; }
template VertexDuplicationIndices { DWORD nIndices; DWORD nOriginalVertices; array DWORD indices[nIndices]; }
template SkinWeights { STRING transformNodeName; DWORD nWeights; array DWORD vertexIndices[nWeights];
                       array FLOAT weights[nWeights]; Matrix4x4 matrixOffset; }
)";

// Tokens; the numbers are those of the binary form.
enum Tok : std::uint16_t {
    // Also the kind of a default Token, which is how both readers report the end of input.
    kTokEnd = 0,
    kTokName = 1,
    kTokString = 2,
    kTokInteger = 3,
    kTokGuid = 5,
    kTokIntegerList = 6,
    kTokFloatList = 7,
    kTokOBrace = 10,
    kTokCBrace = 11,
    kTokOParen = 12,
    kTokCParen = 13,
    kTokOBracket = 14,
    kTokCBracket = 15,
    kTokOAngle = 16,
    kTokCAngle = 17,
    kTokDot = 18,
    kTokComma = 19,
    kTokSemicolon = 20,
    kTokTemplate = 31,
    kTokWord = 40,
    kTokDWord = 41,
    kTokFloat = 42,
    kTokDouble = 43,
    kTokChar = 44,
    kTokUChar = 45,
    kTokSWord = 46,
    kTokSDWord = 47,
    kTokVoid = 48,
    kTokLpStr = 49,
    kTokUnicode = 50,
    kTokCString = 51,
    kTokArray = 52,
    // Not in the binary form: a single float of the text form, and a failure.
    kTokFloatValue = 200,
    // A binary file holding 200 or 255 as a token falls into the default case of NextBinary, so
    // neither value is taken from the file as a valid kind.
    kTokError = 255,
};

struct Token {
    std::uint16_t kind = kTokEnd;
    // A double holds every 32-bit integer exactly, so one field serves both kinds of number.
    double number = 0;  // integers and floats
    std::string text;   // names and strings
};

// One token at a time from either form. Binary number lists come out one
// number per token, like the text form's numbers.
class Lexer {
public:
    // Keeps pointers only, so the bytes must outlive the lexer. The doubles flag matters to binary
    // float lists alone.
    Lexer(const std::uint8_t* p, std::size_t n, bool binary, bool doubles)
        : p_(p), end_(p + n), binary_(binary), doubles_(doubles)
    {
    }
    Token Next()
    {
        // A token that was peeked at has already been consumed from the input, so it must be
        // handed out before reading on.
        if (peeked_) {
            peeked_ = false;
            return peek_;
        }
        return binary_ ? NextBinary() : NextText();
    }
    // Looks one token ahead. The reference is to the single peek slot, which a later Peek may
    // overwrite.
    const Token& Peek()
    {
        if (!peeked_) {
            peek_ = binary_ ? NextBinary() : NextText();
            peeked_ = true;
        }
        return peek_;
    }
    const std::string& Error() const { return error_; }

private:
    Token Fail(const char* why)
    {
        // Keeps the first reason, and jumps to the end of the input so that a caller who reads on
        // after an error cannot go on parsing from the middle of a bad token.
        if (error_.empty()) error_ = why;
        p_ = end_;
        Token t;
        t.kind = kTokError;
        return t;
    }

    Token NextText()
    {
        // Loops because a comment may be followed by more blanks or by another comment.
        for (;;) {
            while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n' || *p_ == 0x1A)) ++p_;
            if (p_ >= end_) return Token{};
            if (*p_ == '#' || (*p_ == '/' && p_ + 1 < end_ && p_[1] == '/')) {
                while (p_ < end_ && *p_ != '\n') ++p_;
                continue;
            }
            break;
        }
        Token t;
        const char c = char(*p_);
        if (c == '{' || c == '}' || c == '(' || c == ')' || c == '[' || c == ']' || c == ',' || c == ';') {
            ++p_;
            t.kind = c == '{'   ? kTokOBrace
                     : c == '}' ? kTokCBrace
                     : c == '(' ? kTokOParen
                     : c == ')' ? kTokCParen
                     : c == '[' ? kTokOBracket
                     : c == ']' ? kTokCBracket
                     : c == ',' ? kTokComma
                                : kTokSemicolon;
            return t;
        }
        if (c == '<') {
            // A GUID: <XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX>; only skipped.
            const std::uint8_t* close = p_;
            while (close < end_ && *close != '>' && close - p_ < 64) ++close;
            // The search stops 64 bytes after '<', so a stray one does not swallow the rest of the
            // file.
            if (close >= end_ || *close != '>') return Fail("bad GUID");
            p_ = close + 1;
            t.kind = kTokGuid;
            return t;
        }
        if (c == '"') {
            // There are no escapes: the string runs to the next quote, and backslashes, as in
            // Windows paths, are kept as they stand.
            const std::uint8_t* s = ++p_;
            while (p_ < end_ && *p_ != '"') ++p_;
            if (p_ >= end_) return Fail("unterminated string");
            if (std::size_t(p_ - s) > kXMaxNameLength) return Fail("string too long");
            t.kind = kTokString;
            t.text.assign(reinterpret_cast<const char*>(s), std::size_t(p_ - s));
            ++p_;
            return t;
        }
        // Tells a number from a lone dot: \".5\" is a number, while a '.' without a digit after it
        // becomes kTokDot further down.
        const bool digitNext = p_ + 1 < end_ && (p_[1] >= '0' && p_[1] <= '9');
        if ((c >= '0' && c <= '9') || ((c == '-' || c == '+') && (digitNext || (p_ + 1 < end_ && p_[1] == '.'))) ||
            (c == '.' && digitNext)) {
            char buffer[64];
            std::size_t n = 0;
            bool isFloat = false;
            while (p_ < end_ && n < sizeof buffer - 1) {
                const char d = char(*p_);
                // A sign belongs to the number only at its start or right after an exponent
                // letter. So \"1e-5\" is one number, and \"1-2\" is read as 1 and then -2.
                const bool sign = (d == '-' || d == '+') && (n == 0 || buffer[n - 1] == 'e' || buffer[n - 1] == 'E');
                if ((d >= '0' && d <= '9') || sign) {
                } else if (d == '.' || d == 'e' || d == 'E') {
                    isFloat = true;
                } else {
                    break;
                }
                buffer[n++] = d;
                ++p_;
            }
            buffer[n] = 0;
            // The buffer takes 63 characters and the closing zero. Stopping there with input left
            // is refused, since the rest would otherwise be read as a second number.
            if (p_ < end_ && n == sizeof buffer - 1) return Fail("number too long");
            char* stop = nullptr;
            t.number = std::strtod(buffer, &stop);
            // The loop above gathers characters loosely and strtod judges them: \"1.2.3\" is
            // gathered whole, but strtod stops after \"1.2\", so it is refused.
            if (stop != buffer + n) return Fail("bad number");
            // A dot or an exponent makes it a float, so \"5\" is an integer and \"5.\" is not. The
            // difference counts for array dimensions, which must be integers; object bodies take
            // both.
            t.kind = isFloat ? kTokFloatValue : kTokInteger;
            return t;
        }
        if (c == '.') {
            ++p_;
            t.kind = kTokDot;
            return t;
        }
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
            const std::uint8_t* s = p_;
            // After the first character, digits, '-' and '.' belong to the name too, so
            // \"Bone-01.L\" is a single token.
            while (p_ < end_ && ((*p_ >= 'A' && *p_ <= 'Z') || (*p_ >= 'a' && *p_ <= 'z') ||
                                 (*p_ >= '0' && *p_ <= '9') || *p_ == '_' || *p_ == '-' || *p_ == '.')) {
                ++p_;
            }
            if (std::size_t(p_ - s) > kXMaxNameLength) return Fail("name too long");
            t.text.assign(reinterpret_cast<const char*>(s), std::size_t(p_ - s));
            static const std::pair<const char*, std::uint16_t> kKeywords[] = {
                {"template", kTokTemplate}, {"array", kTokArray},     {"WORD", kTokWord},       {"DWORD", kTokDWord},
                {"FLOAT", kTokFloat},       {"DOUBLE", kTokDouble},   {"CHAR", kTokChar},       {"UCHAR", kTokUChar},
                {"BYTE", kTokUChar},        {"SWORD", kTokSWord},     {"SDWORD", kTokSDWord},   {"STRING", kTokLpStr},
                {"LPSTR", kTokLpStr},       {"CSTRING", kTokCString}, {"UNICODE", kTokUnicode}, {"VOID", kTokVoid},
            };
            t.kind = kTokName;
            for (const auto& k : kKeywords) {
                // Keywords are compared with case, so \"dword\" stays an ordinary name, although
                // template names are looked up without case.
                if (t.text == k.first) t.kind = k.second;
            }
            return t;
        }
        return Fail("unexpected character");
    }

    // Copies n bytes and moves on, or changes nothing when fewer are left. Copying is needed
    // because values in the file have no alignment.
    bool Take(void* out, std::size_t n)
    {
        if (std::size_t(end_ - p_) < n) return false;
        std::memcpy(out, p_, n);
        p_ += n;
        return true;
    }

    Token NextBinary()
    {
        Token t;
        // Inside a number list there are no token codes, so the remaining elements must be served
        // before the next two bytes may be read as a token.
        if (listLeft_ > 0) {
            --listLeft_;
            if (listFloats_) {
                if (doubles_) {
                    double d;
                    if (!Take(&d, 8)) return Fail("truncated list");
                    t.number = d;
                } else {
                    float f;
                    if (!Take(&f, 4)) return Fail("truncated list");
                    t.number = f;
                }
                t.kind = kTokFloatValue;
            } else {
                std::uint32_t v;
                if (!Take(&v, 4)) return Fail("truncated list");
                // Integers are read as unsigned: the bytes of -1 give 4294967295. PackValue's cast
                // to 32 bits brings the same bits back.
                t.number = v;
                t.kind = kTokInteger;
            }
            return t;
        }
        if (p_ >= end_) return t;
        std::uint16_t kind;
        if (!Take(&kind, 2)) return Fail("truncated token");
        t.kind = kind;
        switch (kind) {
            case kTokName:
            case kTokString: {
                std::uint32_t n;
                // The length is tested against the bytes left before the text is copied, as it
                // comes straight from the file.
                if (!Take(&n, 4) || n > kXMaxNameLength || std::size_t(end_ - p_) < n) return Fail("bad name");
                t.text.assign(reinterpret_cast<const char*>(p_), n);
                p_ += n;
                if (kind == kTokString) {
                    // The string ends with a terminator token, ';' or ','. A
                    // writer that put it down as a DWORD (as one description
                    // of the form has it) leaves a zero WORD behind it, which
                    // no token can be: that is skipped too.
                    std::uint16_t terminator;
                    if (!Take(&terminator, 2) || (terminator != kTokSemicolon && terminator != kTokComma)) {
                        return Fail("string without its terminator");
                    }
                    if (end_ - p_ >= 2 && p_[0] == 0 && p_[1] == 0) p_ += 2;
                }
                return t;
            }
            case kTokInteger: {
                std::uint32_t v;
                if (!Take(&v, 4)) return Fail("truncated integer");
                t.number = v;
                return t;
            }
            case kTokGuid: {
                std::uint8_t guid[16];
                if (!Take(guid, 16)) return Fail("truncated GUID");
                return t;
            }
            case kTokIntegerList:
            case kTokFloatList: {
                std::uint32_t n;
                if (!Take(&n, 4)) return Fail("truncated list");
                const std::size_t each = kind == kTokFloatList && doubles_ ? 8 : 4;
                // The product is formed in 64 bits so that a huge count cannot wrap. Testing it
                // here refuses a false length before any element is handed out.
                if (std::uint64_t(n) * each > std::uint64_t(end_ - p_)) return Fail("list longer than the file");
                listLeft_ = n;
                listFloats_ = kind == kTokFloatList;
                // Returns the first element, or for a list of length 0 simply the token that
                // follows it.
                return NextBinary();
            }
            case kTokOBrace:
            case kTokCBrace:
            case kTokOParen:
            case kTokCParen:
            case kTokOBracket:
            case kTokCBracket:
            case kTokOAngle:
            case kTokCAngle:
            case kTokDot:
            case kTokComma:
            case kTokSemicolon:
            case kTokTemplate:
            case kTokWord:
            case kTokDWord:
            case kTokFloat:
            case kTokDouble:
            case kTokChar:
            case kTokUChar:
            case kTokSWord:
            case kTokSDWord:
            case kTokVoid:
            case kTokLpStr:
            case kTokUnicode:
            case kTokCString:
            case kTokArray:
                // These tokens are just their two-byte code, with nothing to read after it.
                return t;
            default:
                // An unknown code says nothing about the length of its data, so there is no way to
                // skip it and find the next token.
                return Fail("unknown token");
        }
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    bool binary_, doubles_;
    // Elements of the current binary list not yet handed out; listFloats_ tells how to read them.
    std::uint32_t listLeft_ = 0;
    bool listFloats_ = false;
    Token peek_;
    bool peeked_ = false;
    std::string error_;
};

enum class MemberKind { Word, DWord, Float, Double, Char, UChar, SWord, SDWord, String, Template };

struct Member {
    MemberKind kind = MemberKind::DWord;
    std::string typeName;  // for Template
    std::string name;
    // Array dimensions: a fixed size, or the name of an earlier member.
    struct Dim {
        // Used when member is empty; PackTemplate lets a name take precedence.
        std::uint32_t fixed = 0;
        std::string member;
    };
    std::vector<Dim> dims;
};

struct Template {
    std::vector<Member> members;
    bool open = false;  // takes child objects
};

// One value of an object's body; strings are kept aside.
struct Value {
    double number = 0;
    std::int32_t string = -1;  // index into the object's strings, or -1 for a number
    bool IsString() const { return string >= 0; }
};

// A number as an integer, held inside the 64-bit range (NaN gives 0).
std::int64_t ToInteger(double d)
{
    // Written as a negated test so that NaN, for which every comparison is false, lands here too.
    // The bounds are needed because converting a double that int64 cannot hold is undefined.
    // Inside them the fraction is cut off: 2.9 gives 2.
    if (!(d > -9.2e18)) return d != d ? 0 : -std::int64_t(9.2e18);
    if (d > 9.2e18) return std::int64_t(9.2e18);
    return std::int64_t(d);
}

// A body as a flat run of values in file order. Strings sit in their own list, so a number does
// not pay for an empty string.
struct Values {
    std::vector<Value> list;
    std::vector<std::string> strings;
    std::size_t size() const { return list.size(); }
};

// Template names compare without case: exporters write "TextureFileName"
// for the standard "TextureFilename", and files name their templates so.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // The casts matter: tolower is undefined for negative values, which a plain char above
            // 127 may be.
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    }
};

// Largest number of array elements one object may declare in all, and of
// values one object's body may hold.
constexpr std::uint64_t kMaxElements = 1u << 24;
// 4194304 values. The limit also keeps string indices far inside the signed 32 bits of
// Value::string.
constexpr std::size_t kMaxValues = 1u << 22;

}  // namespace

// Recursive descent over the tokens, writing straight into the document. RegisterTemplates must
// run before ParseFile, because a name's first declaration is the one that stays. ParseTemplate
// reads from whichever lexer current_ points at, while ParseObject reads the file's own.
class XFileParser {
public:
    XFileParser(XFileDocument& doc, Lexer& lexer) : doc_(doc), lex_(lexer) {}

    bool RegisterTemplates(Lexer& lexer)
    {
        Lexer* saved = current_;
        // ParseTemplate takes its input from current_, so it is pointed at the given lexer for the
        // duration and put back afterwards.
        current_ = &lexer;
        bool ok = true;
        for (;;) {
            const Token t = lexer.Next();
            if (t.kind == kTokEnd) break;
            // The text may hold declarations and nothing else; an error token ends up here as
            // well.
            if (t.kind != kTokTemplate || !ParseTemplate()) {
                ok = false;
                break;
            }
        }
        current_ = saved;
        return ok;
    }

    // Declarations and objects may alternate, but a template has to come before the objects that
    // use it: they are packed on their closing brace, and with no template known by then they stay
    // without data.
    bool ParseFile()
    {
        current_ = &lex_;
        for (;;) {
            const Token t = lex_.Next();
            if (t.kind == kTokEnd) break;
            if (t.kind == kTokError) return Fail(lex_.Error().c_str());
            if (t.kind == kTokTemplate) {
                if (!ParseTemplate()) return false;
            } else if (t.kind == kTokName) {
                auto object = std::make_unique<XFileData>();
                // The object joins the document only after it was parsed whole, so top_ holds no
                // half-built entries.
                if (!ParseObject(*object, t.text, 0)) return false;
                doc_.top_.push_back(std::move(object));
            } else if (t.kind == kTokComma || t.kind == kTokSemicolon) {
                continue;
            } else {
                return Fail("unexpected token at the top level");
            }
        }
        // Left to the end because a reference may name an object that comes later in the file.
        return Resolve();
    }

    bool Fail(const char* why)
    {
        // An inner call reports first and knows the cause best, so later and more general messages
        // do not replace it. Returning false lets callers fail in one statement.
        if (doc_.error_.empty()) doc_.error_ = why;
        return false;
    }

private:
    static bool MemberType(std::uint16_t kind, Member& m)
    {
        switch (kind) {
            case kTokWord:
                m.kind = MemberKind::Word;
                return true;
            case kTokDWord:
                m.kind = MemberKind::DWord;
                return true;
            case kTokFloat:
                m.kind = MemberKind::Float;
                return true;
            case kTokDouble:
                m.kind = MemberKind::Double;
                return true;
            case kTokChar:
                m.kind = MemberKind::Char;
                return true;
            case kTokUChar:
                m.kind = MemberKind::UChar;
                return true;
            case kTokSWord:
                m.kind = MemberKind::SWord;
                return true;
            case kTokSDWord:
                m.kind = MemberKind::SDWord;
                return true;
            // The three string types pack alike, so they share one kind. VOID has no value to pack
            // and falls to the default.
            case kTokLpStr:
            case kTokCString:
            case kTokUnicode:
                m.kind = MemberKind::String;
                return true;
            default:
                return false;
        }
    }

    // After "template": Name { [GUID] members [restriction] }.
    bool ParseTemplate()
    {
        Lexer& lx = *current_;
        Token name = lx.Next();
        if (name.kind != kTokName || lx.Next().kind != kTokOBrace) return Fail("bad template declaration");
        Template tmpl;
        // The GUID is dropped: templates are found by name alone.
        if (lx.Peek().kind == kTokGuid) lx.Next();
        for (;;) {
            Token t = lx.Next();
            if (t.kind == kTokCBrace) break;
            if (t.kind == kTokEnd || t.kind == kTokError) return Fail("unterminated template declaration");
            if (t.kind == kTokOBracket) {
                // [...] (open) or [Name <guid>, ...] (restricted): both take children.
                tmpl.open = true;
                for (;;) {
                    t = lx.Next();
                    if (t.kind == kTokCBracket) break;
                    if (t.kind == kTokEnd || t.kind == kTokError) return Fail("bad template restriction");
                }
                continue;
            }
            Member m;
            const bool isArray = t.kind == kTokArray;
            if (isArray) t = lx.Next();
            if (t.kind == kTokName) {
                m.kind = MemberKind::Template;
                m.typeName = t.text;
                // A member's type must be declared already and may not be the template itself. As
                // entries are not replaced either, templates cannot contain themselves in a ring,
                // which would make PackTemplate recurse without end. The second test matters when
                // a file declares a known name again, for then the lookup alone would succeed.
                if (templates_.find(m.typeName) == templates_.end() || m.typeName == name.text) {
                    return Fail("template member of an unknown type");
                }
            } else if (!MemberType(t.kind, m)) {
                return Fail("bad template member");
            }
            const Token memberName = lx.Next();
            if (memberName.kind != kTokName) return Fail("bad template member name");
            m.name = memberName.text;
            // Takes any number of dimensions; for [4][4] PackTemplate multiplies them to 16
            // elements.
            while (isArray && lx.Peek().kind == kTokOBracket) {
                lx.Next();
                const Token d = lx.Next();
                Member::Dim dim;
                // The range is tested before the cast, which is undefined for a double that does
                // not fit.
                if (d.kind == kTokInteger && d.number >= 0 && d.number <= double(kMaxElements)) {
                    dim.fixed = std::uint32_t(d.number);
                } else if (d.kind == kTokName) {
                    // Whether an earlier member has this name shows only when an object is packed.
                    dim.member = d.text;
                } else {
                    return Fail("bad array dimension");
                }
                if (lx.Next().kind != kTokCBracket) return Fail("bad array dimension");
                m.dims.push_back(std::move(dim));
            }
            if (isArray && m.dims.empty()) return Fail("array without a dimension");
            if (lx.Next().kind != kTokSemicolon) return Fail("template member without ';'");
            tmpl.members.push_back(std::move(m));
        }
        // A file's declaration of a known template leaves the known layout.
        templates_.emplace(name.text, std::move(tmpl));
        return true;
    }

    // After the template name: [name] { [GUID] values, children and references }.
    bool ParseObject(XFileData& object, const std::string& type, std::size_t depth)
    {
        // Depth is 0 for a top-level object and grows by one with each child. The limit keeps a
        // deeply nested file from using up the call stack.
        if (depth >= kXMaxDepth) return Fail("objects nested too deep");
        Lexer& lx = lex_;
        object.type_ = type;
        Token t = lx.Next();
        // The name is optional: \"Frame Root {\" and \"Frame {\" are both accepted, the second
        // leaving name_ as it was.
        if (t.kind == kTokName) {
            object.name_ = t.text;
            t = lx.Next();
        }
        if (t.kind != kTokOBrace) return Fail(t.kind == kTokError ? lx.Error().c_str() : "object without '{'");
        if (lx.Peek().kind == kTokGuid) lx.Next();
        // Values are gathered without structure, since separators say nothing the template does
        // not: \"3;0,1,2;\" becomes 3, 0, 1, 2. Children may stand between values, so nothing is
        // packed until the closing brace.
        Values values;
        for (;;) {
            t = lx.Next();
            switch (t.kind) {
                case kTokInteger:
                case kTokFloatValue: {
                    if (values.size() >= kMaxValues) return Fail("object too large");
                    Value v;
                    v.number = t.number;
                    values.list.push_back(v);
                    break;
                }
                case kTokString: {
                    if (values.size() >= kMaxValues) return Fail("object too large");
                    Value v;
                    // Taken before the push, so it is the index the string is about to get.
                    v.string = std::int32_t(values.strings.size());
                    values.strings.push_back(std::move(t.text));
                    values.list.push_back(v);
                    break;
                }
                case kTokComma:
                case kTokSemicolon:
                    break;
                // Inside a body a plain name is the type of a child object; the child reads on
                // from the same lexer up to its own closing brace.
                case kTokName: {
                    auto child = std::make_unique<XFileData>();
                    if (!ParseObject(*child, t.text, depth + 1)) return false;
                    object.children_.push_back(std::move(child));
                    break;
                }
                case kTokOBrace: {
                    // { Name [GUID] } or { GUID }: a reference.
                    Token r = lx.Next();
                    // A reference becomes a child with just referenceName_ set. Resolve fills in
                    // the target, type and name, and uses that field to tell references from real
                    // objects.
                    auto child = std::make_unique<XFileData>();
                    if (r.kind == kTokName) {
                        child->referenceName_ = r.text;
                        r = lx.Next();
                    }
                    if (r.kind == kTokGuid) r = lx.Next();
                    if (r.kind != kTokCBrace) return Fail("bad reference");
                    // A reference by GUID alone is read past and dropped, as objects are looked up
                    // by name.
                    if (!child->referenceName_.empty()) object.children_.push_back(std::move(child));
                    break;
                }
                case kTokCBrace:
                    // The only successful way out: the values are complete now and can be laid out
                    // by the template.
                    return Pack(object, values);
                case kTokError:
                    return Fail(lx.Error().c_str());
                case kTokEnd:
                    return Fail("unterminated object");
                default:
                    return Fail("unexpected token in an object");
            }
        }
    }

    bool Pack(XFileData& object, const Values& values)
    {
        const auto it = templates_.find(object.type_);
        if (it == templates_.end()) return true;  // unknown: kept without data
        object.known_ = true;
        // Lookup ignores case, so an object written as \"TextureFileName\" matches and takes the
        // type \"TextureFilename\". Later comparisons of a known type can then be exact.
        object.type_ = it->first;  // the template's own spelling
        std::size_t next = 0;
        std::uint64_t elements = 0;
        // next and elements are shared by all nested calls: the first is the position in the value
        // list, the second the running total against kMaxElements. Values left over after the last
        // member are not an error.
        return PackTemplate(object, it->second, values, next, elements, 0);
    }

    // Walks the members in order, taking values from the list and calling itself for members that
    // are templates. For a MeshFace with the values 3, 0, 1, 2 the first becomes
    // nFaceVertexIndices = 3, which then sizes the array that takes the other three; the packed
    // result is four DWORDs, 16 bytes.
    bool PackTemplate(XFileData& object, const Template& tmpl, const Values& values, std::size_t& next,
                      std::uint64_t& elements, std::size_t depth)
    {
        if (depth > 8) return Fail("templates nested too deep");
        // Local to one call, so an array can be sized only by an earlier member of its own
        // template, not by one of the template around it.
        std::map<std::string, std::uint64_t> scalars;
        for (const Member& m : tmpl.members) {
            std::uint64_t count = 1;
            for (const Member::Dim& d : m.dims) {
                std::uint64_t n = d.fixed;
                if (!d.member.empty()) {
                    const auto s = scalars.find(d.member);
                    if (s == scalars.end()) return Fail("array sized by an unknown member");
                    n = s->second;
                }
                count *= n;
                if (count > kMaxElements) return Fail("array too large");
            }
            // Every element takes at least one value, so no count may pass
            // what the object still holds.
            if (count > values.size() - next) return Fail("fewer values than the counts declare");
            // The total runs over all nested arrays of the object, so many arrays that are small
            // on their own are limited as well.
            elements += count;
            if (elements > kMaxElements) return Fail("object too large");
            const Template* sub = nullptr;
            if (m.kind == MemberKind::Template) {
                sub = &templates_.at(m.typeName);
                // Elements without members would take no values, so the count could no longer be
                // held against the values that are left.
                if (sub->members.empty()) return Fail("array of an empty template");
            }
            for (std::uint64_t e = 0; e < count; ++e) {
                if (sub) {
                    if (!PackTemplate(object, *sub, values, next, elements, depth + 1)) return false;
                    continue;
                }
                // The test above counts one value per element, but a nested template may take
                // more. Two MeshFaces pass with two values left, and the shortage shows only here.
                if (next >= values.size()) return Fail("fewer values than the template has members");
                const Value& v = values.list[next++];
                if (v.IsString() != (m.kind == MemberKind::String)) return Fail("value of the wrong kind");
                // Only single numbers can be counts, so array elements and strings are not
                // recorded. A negative number counts as 0 and gives an empty array.
                if (m.dims.empty() && !v.IsString()) {
                    scalars[m.name] = std::uint64_t(std::max<std::int64_t>(0, ToInteger(v.number)));
                }
                PackValue(object, m.kind, v, values);
            }
        }
        return true;
    }

    // Appends one value to packed_ in its declared width, in the machine's byte order and without
    // padding: an XSkinMeshHeader of three WORDs takes 6 bytes. Readers must therefore go member
    // by member and not lay a struct with padding over the bytes.
    static void PackValue(XFileData& object, MemberKind kind, const Value& v, const Values& values)
    {
        std::vector<std::uint8_t>& out = object.packed_;
        auto put = [&out](const void* p, std::size_t n) {
            const auto* b = static_cast<const std::uint8_t*>(p);
            out.insert(out.end(), b, b + n);
        };
        switch (kind) {
            case MemberKind::Word:
            case MemberKind::SWord: {
                // Narrowing keeps the low 16 bits, so -1 is stored as 0xFFFF and 65537 as 1.
                const std::uint16_t w = std::uint16_t(ToInteger(v.number));
                put(&w, 2);
                break;
            }
            case MemberKind::DWord:
            case MemberKind::SDWord: {
                const std::uint32_t d = std::uint32_t(ToInteger(v.number));
                put(&d, 4);
                break;
            }
            case MemberKind::Float: {
                const float f = float(v.number);
                put(&f, 4);
                break;
            }
            case MemberKind::Double:
                put(&v.number, 8);
                break;
            case MemberKind::Char:
            case MemberKind::UChar: {
                const std::uint8_t c = std::uint8_t(ToInteger(v.number));
                put(&c, 1);
                break;
            }
            case MemberKind::String: {
                object.strings_.push_back(values.strings[std::size_t(v.string)]);
                // What is packed is the address of the text and not the text, so a string member
                // takes the size of a pointer. The address must stay good while packed_ is in use:
                // the object has to stay alive and its strings must not be moved or changed.
                const char* s = object.strings_.back().c_str();
                put(&s, sizeof s);
                break;
            }
            // PackTemplate expands these members itself and does not pass them on to here.
            case MemberKind::Template:
                break;
        }
    }

    // References point at the first object of that name anywhere in the file.
    bool Resolve()
    {
        // Names are gathered from the whole tree before the first reference is linked, so the
        // order in the file doesn't matter. Unlike template names, object names are compared with
        // case.
        std::unordered_map<std::string, const XFileData*> named;
        // A stack of its own replaces recursion for walking the tree.
        std::vector<XFileData*> stack;
        for (auto& o : doc_.top_) stack.push_back(o.get());
        std::vector<XFileData*> references;
        while (!stack.empty()) {
            XFileData* o = stack.back();
            stack.pop_back();
            if (!o->referenceName_.empty()) {
                references.push_back(o);
                // References are kept out of the name table, so one cannot be resolved to another.
                continue;
            }
            if (!o->name_.empty()) named.emplace(o->name_, o);
            for (auto& c : o->children_) stack.push_back(c.get());
        }
        for (XFileData* r : references) {
            const auto it = named.find(r->referenceName_);
            if (it == named.end()) return Fail("reference to a missing object");
            // A plain pointer into the tree; the target stays owned by its parent or by the
            // document. Type and name are copied so that the reference can be asked for them like
            // the object itself.
            r->target_ = it->second;
            r->type_ = it->second->type_;
            r->name_ = r->referenceName_;
        }
        return true;
    }

    XFileDocument& doc_;
    Lexer& lex_;
    Lexer* current_ = nullptr;
    std::map<std::string, Template, NoCaseLess> templates_;
};

bool XUnpackMsZip(const std::uint8_t* p, std::size_t n, std::vector<std::uint8_t>& out)
{
    // A DWORD of the whole image's size as it was before packing (the
    // 16-byte header counted in), then blocks: a WORD of what the block
    // unpacks to, a WORD of its packed size ("CK" counted in), "CK" and one
    // raw deflate stream that may refer back into the block before it.
    out.clear();
    const std::uint8_t* const end = p + n;
    std::uint32_t whole = 0;
    if (n < 4) return false;
    std::memcpy(&whole, p, 4);
    p += 4;
    // Refused before any memory is set aside, since the number comes from the file.
    if (whole > kXMaxUnpackedSize) return false;
    const std::size_t limit = whole;
    z_stream z{};
    // Negative window bits select raw deflate, without zlib's header and checksum. One stream
    // state serves all the blocks and is reset for each.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    bool ok = true;
    while (ok && p < end && out.size() < limit) {
        std::uint16_t unpackedSize = 0, packedSize = 0;
        // Six bytes are the two sizes and the \"CK\" mark, which are read below.
        if (end - p < 6) {
            ok = false;
            break;
        }
        std::memcpy(&unpackedSize, p, 2);
        std::memcpy(&packedSize, p + 2, 2);
        // The packed size counts from the mark, so it is held against what remains after the two
        // WORDs. Below 2 it could not even cover the mark, and the subtraction for avail_in would
        // wrap.
        if (packedSize < 2 || std::size_t(end - p - 4) < packedSize || p[4] != 'C' || p[5] != 'K' ||
            unpackedSize > limit - out.size()) {
            ok = false;
            break;
        }
        const std::size_t at = out.size();
        // Must precede the use of out.data() below, since growing may move the buffer.
        out.resize(at + unpackedSize);
        ok = inflateReset(&z) == Z_OK;
        // The last 32 KiB unpacked so far are this block's history.
        const std::size_t history = std::min<std::size_t>(at, 32768);
        // The reset forgets the window, so the end of the output is given back as a dictionary. It
        // lies directly before the space this block is written to. The first block has none.
        if (ok && history) ok = inflateSetDictionary(&z, out.data() + at - history, uInt(history)) == Z_OK;
        // The cast is there because zlib declares its input pointer without const in its default
        // build; inflate only reads through it.
        z.next_in = const_cast<Bytef*>(p + 6);
        z.avail_in = uInt(packedSize - 2);
        z.next_out = out.data() + at;
        z.avail_out = unpackedSize;
        const int r = ok ? inflate(&z, Z_FINISH) : Z_DATA_ERROR;
        // Input and output are complete, so one call must finish the stream. Both tests together
        // mean the block unpacked to exactly the size it declared.
        ok = r == Z_STREAM_END && z.avail_out == 0;
        // A packed size of 100 is 98 bytes of deflate data after the mark, and the next block
        // starts 104 bytes on.
        p += 4 + std::size_t(packedSize);
    }
    // The loop is left by break and not by return, so the stream is freed on failures as well.
    inflateEnd(&z);
    // Some writers leave the header out of the count.
    return ok && (out.size() + 16 == whole || out.size() == whole);
}

bool XFileDocument::Parse(const void* data, std::size_t size)
{
    // Cleared first, so a document can be used again; objects from an earlier parse are destroyed
    // here, even if the new image is refused.
    top_.clear();
    error_.clear();
    const auto* p = static_cast<const std::uint8_t*>(data);
    // "xof " version(4) format(4) float size(4).
    if (!p || size < 16 || std::memcmp(p, "xof ", 4) != 0 || p[4] != '0' || p[5] != '3') {
        error_ = "not an .x image";
        return false;
    }
    const bool compressed = std::memcmp(p + 8, "tzip", 4) == 0 || std::memcmp(p + 8, "bzip", 4) == 0;
    const bool binary = std::memcmp(p + 8, "bin ", 4) == 0 || std::memcmp(p + 8, "bzip", 4) == 0;
    // The formats are \"txt \", \"bin \", \"tzip\" and \"bzip\". The first two flags cover the
    // last three, so what remains must be plain text.
    if (!binary && !compressed && std::memcmp(p + 8, "txt ", 4) != 0) {
        error_ = "not an .x image";
        return false;
    }
    const bool doubles = std::memcmp(p + 12, "0064", 4) == 0;
    if (!doubles && std::memcmp(p + 12, "0032", 4) != 0) {
        error_ = "bad float size";
        return false;
    }
    // Declared out here because the lexer only points into it, and it has to last until parsing is
    // done.
    std::vector<std::uint8_t> unpacked;
    const std::uint8_t* body = p + 16;
    std::size_t bodySize = size - 16;
    if (compressed) {
        if (!XUnpackMsZip(body, bodySize, unpacked)) {
            error_ = "damaged compressed .x image";
            return false;
        }
        body = unpacked.data();
        bodySize = unpacked.size();
    }
    Lexer lexer(body, bodySize, binary, doubles);
    XFileParser parser(*this, lexer);
    // One less than the array's size leaves out the closing zero, which the text reader would
    // refuse as an unexpected character.
    Lexer standard(reinterpret_cast<const std::uint8_t*>(kStandardTemplates), sizeof kStandardTemplates - 1, false,
                   false);
    // Comes before the file is read, so that the standard layouts are in place first and a file's
    // own declaration of the same name cannot replace them.
    if (!parser.RegisterTemplates(standard)) {
        error_ = "the standard templates did not register";
        return false;
    }
    if (!parser.ParseFile()) {
        // A failed parse leaves no partial tree behind, only the error text.
        top_.clear();
        if (error_.empty()) error_ = "damaged .x image";
        return false;
    }
    return true;
}

// Past the end it gives 0, clears ok and stays where it is. None of these readers sets ok again,
// so a caller may read several fields and test it once, but should do so before using a count for
// a loop or an allocation.
std::uint32_t XCursor::U32()
{
    std::uint32_t v = 0;
    if (end_ - p_ < 4) {
        ok = false;
        return 0;
    }
    std::memcpy(&v, p_, 4);
    p_ += 4;
    return v;
}

std::uint16_t XCursor::U16()
{
    std::uint16_t v = 0;
    if (end_ - p_ < 2) {
        ok = false;
        return 0;
    }
    // Copied rather than read through a cast pointer, since packed fields have no padding: a DWORD
    // after a single WORD starts at offset 2.
    std::memcpy(&v, p_, 2);
    p_ += 2;
    return v;
}

// Float members are packed with 4 bytes even when the file stores its floats as doubles, so this
// fits both sorts of file.
float XCursor::F32()
{
    float v = 0;
    if (end_ - p_ < 4) {
        ok = false;
        return 0;
    }
    std::memcpy(&v, p_, 4);
    p_ += 4;
    return v;
}

// Reads back the address that PackValue stored. The text belongs to the object and is valid only
// as long as that lives. Past the end the result is an empty string and not null, so it can be
// used as a string before ok is tested.
const char* XCursor::Str()
{
    const char* s = nullptr;
    if (std::size_t(end_ - p_) < sizeof s) {
        ok = false;
        return "";
    }
    std::memcpy(&s, p_, sizeof s);
    p_ += sizeof s;
    return s;
}

}  // namespace plat
