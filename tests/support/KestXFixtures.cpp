/*
 * Holds two text models and makes further images: a binary twin of a text, a packed form of
 * either, and a coloured cube. The binary writer goes through the text once, gathering numbers
 * into a list that it writes out when another kind of token or number comes. The packer counts on
 * the 16-byte head that these images start with, and copies it apart from the four characters
 * naming the form. Integers and floats are copied as they lie in memory, which gives the
 * little-endian order of the format on a little-endian host.
 */
#include "KestXFixtures.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include <zlib.h>

// Quad has five vertices and two faces, a 4-gon and a triangle that share the edge between
// vertices 2 and 3. MeshNormals has a face list of its own, which must match the mesh face for
// face: all corners of the first face use normal 0, those of the second normal 1. The material
// list gives face 0 the referenced material and face 1 the inline one.
const char kXTwoFrames[] = R"(xof 0303txt 0032
// A note of this file's own: declared here, read and skipped.
template Note {
 <12345678-1234-1234-1234-123456789ABC>
 DWORD value;
 STRING text;
 array FLOAT extra[2];
}

Material Red {
 1.000000;0.000000;0.000000;1.000000;;
 20.000000;
 0.500000;0.500000;0.500000;;
 0.000000;0.000000;0.000000;;
 TextureFilename { "quad.png"; }
}

Note Hello { 7; "skip me"; 0.5, 1.5; }
Unknown { 1; 2; 3; }

Frame Root {
 FrameTransformMatrix {
  1.000000,0.000000,0.000000,0.000000,
  0.000000,1.000000,0.000000,0.000000,
  0.000000,0.000000,1.000000,0.000000,
  1.000000,2.000000,3.000000,1.000000;;
 }
 Mesh Quad {
  5;
  -1.000000;-1.000000;0.000000;,
  -1.000000;1.000000;0.000000;,
  1.000000;1.000000;0.000000;,
  1.000000;-1.000000;0.000000;,
  3.000000;0.000000;0.000000;;
  2;
  4;0,1,2,3;,
  3;3,2,4;;
  MeshNormals {
   2;
   0.000000;0.000000;-1.000000;,
   0.000000;0.000000;-1.000000;;
   2;
   4;0,0,0,0;,
   3;1,1,1;;
  }
  MeshTextureCoords {
   5;
   0.000000;1.000000;,
   0.000000;0.000000;,
   1.000000;0.000000;,
   1.000000;1.000000;,
   1.000000;0.500000;;
  }
  MeshMaterialList {
   2;
   2;
   0,
   1;
   { Red }
   Material {
    0.000000;1.000000;0.000000;1.000000;;
    10.000000;
    0.000000;0.000000;0.000000;;
    0.000000;0.000000;0.000000;;
   }
  }
 }
 Frame Child {
  FrameTransformMatrix {
   1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,5.0,1.0;;
  }
  Mesh Tri {
   3;
   0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;;
   1;
   3;0,1,2;;
   MeshVertexColors {
    3;
    0;1.0;0.0;0.0;1.0;;,
    1;0.0;1.0;0.0;1.0;;,
    2;0.0;0.0;1.0;1.0;;;
   }
  }
 }
}
)";

// Vertices 2 and 3 are in both weight lists at 0.5, so each vertex's weights add up to 1. Bone1's
// offset matrix moves by -1 in x, which cancels its frame's place at x = 1 and leaves the mesh as
// written in the rest pose. The position keys repeat that x = 1 because they take the place of the
// frame's own translation.
const char kXSkinned[] = R"(xof 0303txt 0032
AnimTicksPerSecond { 10; }
Frame Bone0 {
 FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; }
 Frame Bone1 {
  FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 1.0,0.0,0.0,1.0;; }
 }
 Mesh Strip {
  6;
  0.0;0.0;0.0;, 0.0;1.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 2.0;0.0;0.0;, 2.0;1.0;0.0;;
  2;
  4;0,1,3,2;,
  4;2,3,5,4;;
  XSkinMeshHeader { 2; 4; 2; }
  SkinWeights {
   "Bone0";
   4;
   0,1,2,3;
   1.0,1.0,0.5,0.5;
   1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;;
  }
  SkinWeights {
   "Bone1";
   4;
   2,3,4,5;
   0.5,0.5,1.0,1.0;
   1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, -1.0,0.0,0.0,1.0;;
  }
 }
}
AnimationSet Lift {
 Animation {
  { Bone1 }
  AnimationKey {
   2;
   2;
   0;3;1.0,0.0,0.0;;,
   10;3;1.0,2.0,0.0;;;
  }
 }
}
)";

namespace {

void Put16(std::string& out, std::uint16_t v)
{
    out.append(reinterpret_cast<const char*>(&v), 2);
}

void Put32(std::string& out, std::uint32_t v)
{
    out.append(reinterpret_cast<const char*>(&v), 4);
}

}  // namespace

std::string KestXBinaryFromText(const std::string& text, bool doubles)
{
    std::string out = doubles ? "xof 0302bin 0064" : "xof 0303bin 0032";
    std::size_t i = text.find('\n');
    i = i == std::string::npos ? text.size() : i + 1;
    bool inTemplate = false;
    // The open number list: its kind and its values.
    bool listFloats = false;
    std::vector<double> list;
    // Writes the gathered run as one token, a count and the values. In Quad, the 5 before the
    // first coordinate becomes an integer list of one, and the coordinates after it start a float
    // list.
    auto flush = [&] {
        if (list.empty()) return;
        Put16(out, listFloats ? 7 : 6);
        Put32(out, std::uint32_t(list.size()));
        for (double v : list) {
            if (!listFloats) {
                // Going through a signed integer keeps negative values defined: -1 becomes
                // 0xFFFFFFFF, where a direct cast from double would be undefined.
                Put32(out, std::uint32_t(std::int64_t(v)));
            } else if (doubles) {
                out.append(reinterpret_cast<const char*>(&v), 8);
            } else {
                const float f = float(v);
                out.append(reinterpret_cast<const char*>(&f), 4);
            }
        }
        list.clear();
    };
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '#' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == ';' || c == ',') {
            // Outside a template a separator writes nothing and does not end the list, so 0,1,2,3
            // stays one run.
            if (inTemplate) Put16(out, c == ';' ? 20 : 19);
            ++i;
        } else if (c == '{' || c == '}' || c == '[' || c == ']') {
            flush();
            Put16(out, c == '{' ? 10 : c == '}' ? 11 : c == '[' ? 14 : 15);
            // One flag is enough, as a template's body holds no inner braces.
            if (c == '}') inTemplate = false;
            ++i;
        } else if (c == '<') {
            flush();
            i = text.find('>', i) + 1;
            Put16(out, 5);
            // The identifier's digits are not carried over; 16 zero bytes fill its fixed length.
            out.append(16, '\0');
        } else if (c == '"') {
            flush();
            const std::size_t end = text.find('"', i + 1);
            Put16(out, 2);
            Put32(out, std::uint32_t(end - i - 1));
            out.append(text, i + 1, end - i - 1);
            // The terminator is a token of its own: the separator after the string.
            Put16(out, end + 1 < text.size() && text[end + 1] == ',' ? 19 : 20);
            i = end + 1;
        } else if (inTemplate && text.compare(i, 3, "...") == 0) {
            // This test has to stand before the number branch, which would take the first dot as
            // the start of a number.
            for (int k = 0; k < 3; ++k) Put16(out, 18);
            i += 3;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
            std::size_t j = i + 1;
            // Signs are accepted inside a number so that an exponent such as 1e-5 stays in one
            // piece.
            while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.' ||
                                       text[j] == 'e' || text[j] == 'E' || text[j] == '-' || text[j] == '+')) {
                ++j;
            }
            const std::string number = text.substr(i, j - i);
            // The spelling decides the kind: 1.0 goes into a float list and 1 into an integer
            // list, so a float in the text needs its point or exponent.
            const bool isFloat = number.find_first_of(".eE") != std::string::npos;
            i = j;
            if (inTemplate) {
                // A number in a template is an array's size, as in extra[2], and is written as a
                // single integer token instead of a list.
                Put16(out, 3);
                Put32(out, std::uint32_t(std::stoul(number)));
                continue;
            }
            if (!list.empty() && listFloats != isFloat) flush();
            listFloats = isFloat;
            list.push_back(isFloat ? std::stod(number) : double(std::stol(number)));
        } else {
            flush();
            std::size_t j = i;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
            // A character that starts no token is the writer's fault: stop
            // rather than loop on it.
            if (j == i) return out;
            const std::string word = text.substr(i, j - i);
            i = j;
            static const std::pair<const char*, std::uint16_t> kKeywords[] = {
                {"template", 31}, {"array", 52}, {"WORD", 40}, {"DWORD", 41}, {"FLOAT", 42}, {"STRING", 49},
            };
            std::uint16_t token = 1;
            // Type words count as keywords only inside a template; elsewhere they are ordinary
            // names. In Note, "STRING text;" gives 49, then a name token with length 4 and its
            // letters, then 20.
            if (inTemplate || word == "template") {
                for (const auto& k : kKeywords) {
                    if (word == k.first) token = k.second;
                }
            }
            if (token == 31) inTemplate = true;
            if (token == 1) {
                Put16(out, 1);
                Put32(out, std::uint32_t(word.size()));
                out += word;
            } else {
                Put16(out, token);
            }
        }
    }
    // Writes out numbers that end the text with no token after them.
    flush();
    return out;
}

std::string KestXPack(const std::string& image, std::size_t blockSize)
{
    std::string out = image.substr(0, 16);
    out.replace(8, 4, image.compare(8, 4, "bin ") == 0 ? "bzip" : "tzip");
    // The size stored is that of the whole unpacked image, its 16-byte head included.
    Put32(out, std::uint32_t(image.size()));
    z_stream z{};
    // Negative window bits give raw deflate data, without zlib's header and checksum.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // No block is longer than blockSize, so this one buffer has room for each and a single deflate
    // call can finish it.
    std::vector<unsigned char> packed(deflateBound(&z, uLong(blockSize)) + 16);
    const auto* body = reinterpret_cast<const unsigned char*>(image.data());
    for (std::size_t at = 16; at < image.size(); at += blockSize) {
        const std::size_t n = std::min(blockSize, image.size() - at);
        deflateReset(&z);
        // Each block may refer back into what came before it.
        const std::size_t history = std::min<std::size_t>(at - 16, 32768);
        if (history) deflateSetDictionary(&z, body + at - history, uInt(history));
        z.next_in = const_cast<unsigned char*>(body + at);
        z.avail_in = uInt(n);
        z.next_out = packed.data();
        z.avail_out = uInt(packed.size());
        deflate(&z, Z_FINISH);
        const std::size_t size = packed.size() - z.avail_out;
        Put16(out, std::uint16_t(n));
        // The packed size also counts the two letters CK. Both sizes are 16-bit fields, so
        // blockSize has to stay small enough for them.
        Put16(out, std::uint16_t(size + 2));
        out += "CK";
        out.append(reinterpret_cast<const char*>(packed.data()), size);
    }
    deflateEnd(&z);
    return out;
}

std::string KestXCube(float half, std::uint32_t colour)
{
    const float a = ((colour >> 24) & 0xFF) / 255.0f, r = ((colour >> 16) & 0xFF) / 255.0f;
    const float g = ((colour >> 8) & 0xFF) / 255.0f, b = (colour & 0xFF) / 255.0f;
    std::string s = "xof 0303txt 0032\nFrame Cube {\n Mesh CubeMesh {\n  8;\n";
    char line[160];
    for (int v = 0; v < 8; ++v) {
        // Vertices 0 to 3 go round the square at z = -half, from (-,-) through (-,+) and (+,+) to
        // (+,-), and 4 to 7 repeat it at z = +half. The face list depends on this numbering.
        const float x = (v == 2 || v == 3 || v == 6 || v == 7) ? half : -half;
        const float y = (v == 1 || v == 2 || v == 5 || v == 6) ? half : -half;
        const float z = v >= 4 ? half : -half;
        // The last entry ends with a second semicolon, which closes the list; the others end with
        // a comma.
        std::snprintf(line, sizeof line, "  %f;%f;%f;%s\n", x, y, z, v == 7 ? ";" : ",");
        s += line;
    }
    // Clockwise seen from outside.
    s += "  6;\n  4;0,1,2,3;,\n  4;7,6,5,4;,\n  4;4,5,1,0;,\n  4;3,2,6,7;,\n  4;1,5,6,2;,\n  4;3,7,4,0;;\n";
    s += "  MeshVertexColors {\n   8;\n";
    for (int v = 0; v < 8; ++v) {
        std::snprintf(line, sizeof line, "   %d;%f;%f;%f;%f;;%s\n", v, r, g, b, a, v == 7 ? ";" : ",");
        s += line;
    }
    s += "  }\n }\n}\n";
    return s;
}
