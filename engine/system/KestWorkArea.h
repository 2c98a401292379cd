// The one static work area: the system block, then every manager block in
// a fixed order.
#pragma once

#include "Kest3D.h"
#include "KestAnimation.h"
#include "KestCDDA.h"
#include "KestCamera.h"
#include "KestDebug.h"
#include "KestFEP.h"
#include "KestField.h"
#include "KestFile.h"
#include "KestFont.h"
#include "KestFontSprite.h"
#include "KestFontSprite3D.h"
#include "KestInput.h"
#include "KestLZSS.h"
#include "KestLight.h"
#include "KestLine.h"
#include "KestLine3D.h"
#include "KestList.h"
#include "KestMath.h"
#include "KestMedia.h"
#include "KestMemory.h"
#include "KestMicroThread.h"
#include "KestModel.h"
#include "KestModelEx.h"
#include "KestMusic.h"
#include "KestNetwork.h"
#include "KestPoint.h"
#include "KestPoint3D.h"
#include "KestPrimitive.h"
#include "KestPrimitive3D.h"
#include "KestShaderFx.h"
#include "KestSheet.h"
#include "KestSimple.h"
#include "KestSocket.h"
#include "KestSocketAsyncIO.h"
#include "KestSocketServerAsync.h"
#include "KestSocketServerMT.h"
#include "KestSound.h"
#include "KestSprite.h"
#include "KestSprite3D.h"
#include "KestSpriteEx.h"
#include "KestSurface.h"
#include "KestSystemBlock.h"
#include "KestTexture.h"
#include "KestThread.h"

// Lays the engine's state out as one struct, with a block for the system and one for each manager,
// reached through g_workArea. The order of the members is their order in memory, so inserting,
// moving or growing one shifts the offsets of those behind it. The lookups in KestWorkArea.cpp go
// by member name and follow such a change when recompiled.
struct KestWorkArea {
    KestSystemBlock system;
    KestFileBlock file;
    Kest3DBlock d3d;
    KestShaderFxBlock shaderFx;
    KestSurfaceBlock surface;
    KestTextureBlock texture;
    KestPrimitiveBlock primitive;
    KestPrimitive3DBlock primitive3D;
    KestPointBlock point;
    KestPoint3DBlock point3D;
    KestLineBlock line;
    KestLine3DBlock line3D;
    KestSpriteBlock sprite;
    KestSprite3DBlock sprite3D;
    KestFontBlock font;
    KestFontSpriteBlock fontSprite;
    KestFontSprite3DBlock fontSprite3D;
    KestCameraBlock camera;
    KestLightBlock light;
    KestSoundBlock sound;
    KestMusicBlock music;
    KestDebugBlock debug;
    KestInputBlock input;
    KestMathBlock math;
    KestMemoryBlock memory;
    KestLZSSBlock lzss;
    KestNetworkBlock network;
    KestFEPBlock fep;
    KestModelBlock model;
    KestModelExBlock modelEx;
    KestAnimationBlock animation;
    KestSheetBlock sheet;
    KestMicroThreadBlock microThread;
    KestCDDABlock cdda;
    KestSocketBlock socket;
    KestSocketAsyncIOBlock socketAsyncIO;
    KestSocketServerAsyncBlock socketServerAsync;
    KestSocketServerMTBlock socketServerMT;
    KestThreadBlock thread;
    KestFieldManagerBlock field;
    KestSimpleBlock simple;
    KestMediaBlock media;
    KestListBlock list;
    KestSpriteExBlock spriteEx;
};

// Checked at compile time, so a block that grows too far stops the build instead of running past
// the reserved bytes. A smaller struct is accepted and leaves the rest unused.
static_assert(sizeof(KestWorkArea) <= KEST_WORK_AREA_SIZE, "the work area outgrew its reservation");

// The lookups read this pointer afresh on each call: changing it redirects them together, and a
// block pointer fetched earlier still points into the old area.
extern KestWorkArea* g_workArea;

// Points the block lookup of every manager (KestWorkAreaBlock) at its block
// in the area; null clears them all.
void KestWorkArea_PlaceBlocks(KestWorkArea* area);
