// Where each manager block lies in the work area.
#include "KestWorkArea.h"

// Generates one KestWorkAreaBlock specialisation for each listed block, so that code finds a block
// by its type alone. Each lookup reads g_workArea when called and returns null while there is no
// area. The type is the key: listing one twice is a redefinition, and a type that does not match
// its field fails to compile.
#define KEST_WORK_AREA_BLOCK(Type, field)                 \
    template <>                                           \
    Type* KestWorkAreaBlock<Type>()                       \
    {                                                     \
        return g_workArea ? &g_workArea->field : nullptr; \
    }

// The order of this list has no effect on the layout, which the struct alone decides.
// KestWorkAreaBlock<KestFileBlock>(), for example, gives the address of g_workArea->file.
KEST_WORK_AREA_BLOCK(KestFileBlock, file)
KEST_WORK_AREA_BLOCK(Kest3DBlock, d3d)
KEST_WORK_AREA_BLOCK(KestShaderFxBlock, shaderFx)
KEST_WORK_AREA_BLOCK(KestSurfaceBlock, surface)
KEST_WORK_AREA_BLOCK(KestTextureBlock, texture)
KEST_WORK_AREA_BLOCK(KestPrimitiveBlock, primitive)
KEST_WORK_AREA_BLOCK(KestPrimitive3DBlock, primitive3D)
KEST_WORK_AREA_BLOCK(KestPointBlock, point)
KEST_WORK_AREA_BLOCK(KestPoint3DBlock, point3D)
KEST_WORK_AREA_BLOCK(KestLineBlock, line)
KEST_WORK_AREA_BLOCK(KestLine3DBlock, line3D)
KEST_WORK_AREA_BLOCK(KestSpriteBlock, sprite)
KEST_WORK_AREA_BLOCK(KestSprite3DBlock, sprite3D)
KEST_WORK_AREA_BLOCK(KestFontBlock, font)
KEST_WORK_AREA_BLOCK(KestFontSpriteBlock, fontSprite)
KEST_WORK_AREA_BLOCK(KestFontSprite3DBlock, fontSprite3D)
KEST_WORK_AREA_BLOCK(KestCameraBlock, camera)
KEST_WORK_AREA_BLOCK(KestLightBlock, light)
KEST_WORK_AREA_BLOCK(KestSoundBlock, sound)
KEST_WORK_AREA_BLOCK(KestMusicBlock, music)
KEST_WORK_AREA_BLOCK(KestDebugBlock, debug)
KEST_WORK_AREA_BLOCK(KestInputBlock, input)
KEST_WORK_AREA_BLOCK(KestMathBlock, math)
KEST_WORK_AREA_BLOCK(KestMemoryBlock, memory)
KEST_WORK_AREA_BLOCK(KestLZSSBlock, lzss)
KEST_WORK_AREA_BLOCK(KestFEPBlock, fep)
KEST_WORK_AREA_BLOCK(KestModelBlock, model)
KEST_WORK_AREA_BLOCK(KestModelExBlock, modelEx)
KEST_WORK_AREA_BLOCK(KestAnimationBlock, animation)
KEST_WORK_AREA_BLOCK(KestSheetBlock, sheet)
KEST_WORK_AREA_BLOCK(KestThreadBlock, thread)
KEST_WORK_AREA_BLOCK(KestFieldManagerBlock, field)
KEST_WORK_AREA_BLOCK(KestSimpleBlock, simple)
KEST_WORK_AREA_BLOCK(KestListBlock, list)
KEST_WORK_AREA_BLOCK(KestSpriteExBlock, spriteEx)
