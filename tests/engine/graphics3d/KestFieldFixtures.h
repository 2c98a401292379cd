// A small ground for the tests of fields, in the text form of the .x format.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "KestTypes.h"

// A ground of 4 x 4 unit squares from (0, 0) to (4, 4) at height y, each
// square one 4-gon wound clockwise from above. Squares with x < 2 take
// material 0 ("grass.png"), the others material 1 (named with a folder,
// "maps\rock.png"); u = x / 4 and v = z / 4 unless uv is off. With hole
// set the squares with x >= 2 and z >= 2 are left out.
inline std::string Ground(bool hole = false, bool uv = true, f32 y = 0.0f)
{
    std::string x =
        "xof 0303txt 0032\n"
        "Material Grass { 1.0;1.0;1.0;1.0;; 10.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; "
        "TextureFilename { \"grass.png\"; } }\n"
        "Material Rock { 1.0;1.0;1.0;1.0;; 10.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; "
        "TextureFilename { \"maps\\rock.png\"; } }\n"
        "Mesh Ground {\n 25;\n";
    char line[96];
    for (int i = 0; i < 25; ++i) {
        std::snprintf(line, sizeof line, " %d.0;%g;%d.0;%s\n", i % 5, f64(y), i / 5, i < 24 ? "," : ";");
        x += line;
    }
    std::vector<std::string> faces;
    std::vector<int> materials;
    for (int z = 0; z < 4; ++z) {
        for (int c = 0; c < 4; ++c) {
            if (hole && c >= 2 && z >= 2) continue;
            const int a = z * 5 + c;
            std::snprintf(line, sizeof line, "4;%d,%d,%d,%d;", a, a + 5, a + 6, a + 1);
            faces.push_back(line);
            materials.push_back(c < 2 ? 0 : 1);
        }
    }
    x += " " + std::to_string(faces.size()) + ";\n";
    for (size_t i = 0; i < faces.size(); ++i) x += " " + faces[i] + (i + 1 < faces.size() ? ",\n" : ";\n");
    if (uv) {
        x += " MeshTextureCoords { 25;";
        for (int i = 0; i < 25; ++i) {
            std::snprintf(line, sizeof line, " %g;%g;%s", (i % 5) / 4.0, (i / 5) / 4.0, i < 24 ? "," : ";");
            x += line;
        }
        x += " }\n";
    }
    x += " MeshMaterialList { 2; " + std::to_string(materials.size()) + ";";
    for (size_t i = 0; i < materials.size(); ++i) x += (i ? "," : " ") + std::to_string(materials[i]);
    x += ";; { Grass } { Rock } }\n}\n";
    return x;
}
