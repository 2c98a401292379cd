// Small .x model images for the tests of the .x reader, the hierarchy and
// the model class: the text form, its binary twin made from it, and a
// skinned, animated model.
#pragma once

#include <cstdint>
#include <string>

// Two frames and three meshes. "Root" is moved by (1, 2, 3) and holds "Quad"
// (a square of one 4-gon in z = 0 with per-corner normals, texture
// coordinates and two materials: a referenced top-level "Red" with the
// texture "quad.png", and an inline green one without a texture) and the
// child frame "Child" (moved by (0, 0, 5)) with "Tri" (one triangle with
// vertex colours, no normals, no materials). The file also declares a
// template of its own and holds an object of an unknown template.
extern const char kXTwoFrames[];

// A strip of three vertex pairs along x (at x = 0, 1, 2, y = 0 and 1)
// skinned to "Bone0" (the root, never moving) and "Bone1" (its child at
// x = 1): x = 0 follows Bone0, x = 2 Bone1, x = 1 half of each. One
// animation set moves Bone1 up by 0 at tick 0 and by 2 at tick 10, with 10
// ticks a second.
extern const char kXSkinned[];

// The binary form of a text image: names, strings, braces and GUIDs as
// their tokens, runs of integers and of floats as integer and float lists.
// Separators (';' and ',') are dropped, as the binary form needs none.
// With doubles the image is "0064" and its float lists hold 8-byte values.
std::string KestXBinaryFromText(const std::string& text, bool doubles = false);

// The packed form of a text or binary image ("tzip" or "bzip"): its body
// cut into blocks of blockSize bytes, each deflated with what came before
// it as its history.
std::string KestXPack(const std::string& image, std::size_t blockSize = 256);

// One file of a model whose textures are missing (no texture names).
std::string KestXCube(float half, std::uint32_t colour);
