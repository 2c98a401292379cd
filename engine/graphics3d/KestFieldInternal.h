// What the KestField sources share: the manager's block and the loaded
// mesh's conversion into blocks.
#pragma once

#include "Kest3DManager.h"
#include "KestField.h"
#include "platform/gpu/PlatVertexDeclaration.h"

namespace plat {
class XMesh;
}

namespace kest_field {

using Manager = Kest3DManager<KestFieldManagerBlock>;

// The 60-byte form of a block's vertices, also the form the loaded mesh is
// cloned into.
inline constexpr plat::GpuVertexElement kTangentDeclaration[] = {
    {0, 0, plat::kDeclFloat3, plat::kDeclMethodDefault, plat::kDeclUsagePosition, 0},
    {0, 12, plat::kDeclFloat3, plat::kDeclMethodDefault, plat::kDeclUsageNormal, 0},
    {0, 24, plat::kDeclFloat3, plat::kDeclMethodDefault, plat::kDeclUsageTangent, 0},
    {0, 36, plat::kDeclFloat3, plat::kDeclMethodDefault, plat::kDeclUsageBinormal, 0},
    {0, 48, plat::kDeclColor, plat::kDeclMethodDefault, plat::kDeclUsageColor, 0},
    {0, 52, plat::kDeclFloat2, plat::kDeclMethodDefault, plat::kDeclUsageTexCoord, 0},
    plat::kDeclEnd,
};
// The 36-byte form: position, normal, colour, u, v.
inline constexpr plat::GpuVertexElement kPlainDeclaration[] = {
    {0, 0, plat::kDeclFloat3, plat::kDeclMethodDefault, plat::kDeclUsagePosition, 0},
    {0, 12, plat::kDeclFloat3, plat::kDeclMethodDefault, plat::kDeclUsageNormal, 0},
    {0, 24, plat::kDeclColor, plat::kDeclMethodDefault, plat::kDeclUsageColor, 0},
    {0, 28, plat::kDeclFloat2, plat::kDeclMethodDefault, plat::kDeclUsageTexCoord, 0},
    plat::kDeclEnd,
};
inline constexpr u32 kTangentStride = 60;
inline constexpr u32 kPlainStride = 36;

// The slot of a handle below the count (used or not); null otherwise.
inline KestFieldSlot* SlotAt(KestHandle field)
{
    return Manager::At(field);
}

// The loaded mesh cut into the slot's blocks (their copies, face normals,
// bounds and ranges); false after its red line when it cannot be.
bool ConvertMesh(KestFieldSlot& slot, plat::XMesh* mesh, i32 levels, i32 size);

// Releases a block's device objects and frees its copies.
void FreeBlock(KestFieldBlock& block);

}  // namespace kest_field
