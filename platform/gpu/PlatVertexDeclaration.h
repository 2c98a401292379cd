// Vertex declarations: the layout of a vertex given as a list of elements
// (stream, byte offset, data type, method, usage and usage index), ended by
// the end marker. A declaration checks its elements once when it is made
// and then answers what a draw needs: the elements and the bytes one vertex
// of a stream spans.
//
// The numbers of the types, methods and usages are the documented ones the
// engine's layouts carry. Reference-counted: Release to zero frees it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gpu/PlatGpu.h"

namespace plat {

enum : std::uint8_t {
    kDeclFloat1 = 0,
    kDeclFloat2 = 1,
    kDeclFloat3 = 2,
    kDeclFloat4 = 3,
    kDeclColor = 4,  // four bytes B, G, R, A read as normalised red, green, blue, alpha
    kDeclUByte4 = 5,
    kDeclShort2 = 6,
    kDeclShort4 = 7,
    kDeclUnused = 17,
};

enum : std::uint8_t { kDeclMethodDefault = 0 };

enum : std::uint8_t {
    kDeclUsagePosition = 0,
    kDeclUsageBlendWeight = 1,
    kDeclUsageBlendIndices = 2,
    kDeclUsageNormal = 3,
    kDeclUsagePSize = 4,
    kDeclUsageTexCoord = 5,
    kDeclUsageTangent = 6,
    kDeclUsageBinormal = 7,
    kDeclUsageTessFactor = 8,
    kDeclUsagePositionT = 9,
    kDeclUsageColor = 10,
    kDeclUsageFog = 11,
    kDeclUsageDepth = 12,
    kDeclUsageSample = 13,
};

struct GpuVertexElement {
    std::uint16_t stream;
    std::uint16_t offset;
    std::uint8_t type;
    std::uint8_t method;
    std::uint8_t usage;
    std::uint8_t usageIndex;
};

// The element that ends every list.
inline constexpr GpuVertexElement kDeclEnd = {0xFF, 0, kDeclUnused, 0, 0, 0};
// Elements of one declaration at most (the end marker not counted).
inline constexpr std::uint32_t kDeclMaxElements = 64;

// Bytes of one element of a type; 0 for a type that is not one.
std::uint32_t GpuDeclTypeSize(std::uint8_t type);

class GpuVertexDeclaration {
public:
    // A declaration of the elements up to the end marker. Refused
    // (kGpuErrInvalidCall, null) without an end marker within the limit, for
    // an unknown type, method or usage, a stream above 15, or two elements
    // with the same usage and usage index.
    static GpuResult Create(GpuDevice* device, const GpuVertexElement* elements, GpuVertexDeclaration** out);

    std::uint32_t AddRef() { return ++refs_; }
    std::uint32_t Release();

    // The elements with the end marker; count (may be null) includes it.
    const GpuVertexElement* GetDeclaration(std::uint32_t* count) const;
    // The bytes one vertex of a stream spans: the end of its last element.
    std::uint32_t GetStreamSize(std::uint32_t stream) const;
    GpuDevice* GetDevice() const { return device_; }

private:
    GpuVertexDeclaration() = default;
    std::uint32_t refs_ = 1;
    GpuDevice* device_ = nullptr;
    std::vector<GpuVertexElement> elements_;
};

}  // namespace plat
