/*
 * Validates a list of vertex elements once and then answers from its own copy. Create finds the
 * end marker, checks each element and copies the list with its marker; GetDeclaration and
 * GetStreamSize read that copy, so the caller's array need not outlive the call. The object starts
 * with one reference and deletes itself at zero.
 */
#include "platform/gpu/PlatVertexDeclaration.h"

#include <algorithm>

namespace plat {

std::uint32_t GpuDeclTypeSize(std::uint8_t type)
{
    switch (type) {
        case kDeclFloat1:
            return 4;
        case kDeclFloat2:
            return 8;
        case kDeclFloat3:
            return 12;
        case kDeclFloat4:
            return 16;
        case kDeclColor:
        case kDeclUByte4:
        case kDeclShort2:
            return 4;
        case kDeclShort4:
            return 8;
        default:
            return 0;
    }
}

GpuResult GpuVertexDeclaration::Create(GpuDevice* device, const GpuVertexElement* elements, GpuVertexDeclaration** out)
{
    if (!out) return kGpuErrInvalidCall;
    *out = nullptr;
    if (!elements) return kGpuErrInvalidCall;
    std::uint32_t n = 0;
    while (n < kDeclMaxElements && elements[n].stream != kDeclEnd.stream) ++n;
    if (n == kDeclMaxElements || elements[n].type != kDeclUnused) return kGpuErrInvalidCall;
    for (std::uint32_t i = 0; i < n; ++i) {
        const GpuVertexElement& e = elements[i];
        if (e.stream > 15 || GpuDeclTypeSize(e.type) == 0 || e.method != kDeclMethodDefault ||
            e.usage > kDeclUsageSample)
            return kGpuErrInvalidCall;
        // The pair of usage and index has to be unique across all streams, not just within one.
        for (std::uint32_t j = 0; j < i; ++j) {
            if (elements[j].usage == e.usage && elements[j].usageIndex == e.usageIndex) return kGpuErrInvalidCall;
        }
    }
    auto* d = new GpuVertexDeclaration;
    d->device_ = device;
    // The extra element is the end marker.
    d->elements_.assign(elements, elements + n + 1);
    *out = d;
    return kGpuOk;
}

std::uint32_t GpuVertexDeclaration::Release()
{
    const std::uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

const GpuVertexElement* GpuVertexDeclaration::GetDeclaration(std::uint32_t* count) const
{
    if (count) *count = std::uint32_t(elements_.size());
    return elements_.data();
}

std::uint32_t GpuVertexDeclaration::GetStreamSize(std::uint32_t stream) const
{
    std::uint32_t size = 0;
    for (const GpuVertexElement& e : elements_) {
        // The furthest end wins, whatever the order of the elements: a float3 at 0 and a colour at
        // 12 give 16. A stream without elements gives 0.
        if (e.stream == stream && e.type != kDeclUnused) size = std::max(size, e.offset + GpuDeclTypeSize(e.type));
    }
    return size;
}

}  // namespace plat
