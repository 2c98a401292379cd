#include "KestPrimitive3D.h"

namespace {

// Position and colour, then one more texture pair per type.
u32 VertexSize(u32 type)
{
    return 16 + 8 * type;
}

u32 Fvf(u32 type)
{
    return plat::kFvfXyz | plat::kFvfDiffuse | (type << plat::kFvfTexCountShift);
}

}  // namespace

KestHandle KestPrimitive3D::Create(u32 capacity, u32 type)
{
    if (type >= KEST_PRIMITIVE3D_TYPES) {
        // A vertex keeps at most the four pairs of its input record.
        KestLog::WriteBlue("%s", KestPrimitive3DTraits::kTexts.createName);
        KestLog::WriteRed("頂点タイプが不正です [ %u ]", type);
        KestLog::NewLine();
        return KEST_NONE;
    }
    const KestHandle h = CreateBuffer(capacity, VertexSize(type), Fvf(type));
    if (KestPrimitive3DSlot* slot = Used(h)) slot->type = type;
    return h;
}

u32 KestPrimitive3D::GetRequestedCount(KestHandle buffer)
{
    const KestPrimitive3DSlot* slot = Used(buffer);
    return slot ? slot->requested : 0;
}
