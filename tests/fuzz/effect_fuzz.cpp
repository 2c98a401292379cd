// Fuzzes the effect-file parser: any input parses or fails with a message,
// and what parses holds only consistent indices and sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gpu/PlatEffect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    plat::GpuEffectDesc desc;
    std::string error;
    if (!plat::GpuParseEffect(data, size, &desc, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (desc.techniques.empty()) std::abort();
    for (const plat::GpuEffectTechnique& t : desc.techniques) {
        if (t.passes.empty()) std::abort();
        for (const plat::GpuEffectPass& p : t.passes) {
            if (p.vertex < 0 || std::size_t(p.vertex) >= desc.programs.size() || !desc.programs[p.vertex].vertex) {
                std::abort();
            }
            if (p.fragment < 0 || std::size_t(p.fragment) >= desc.programs.size() || desc.programs[p.fragment].vertex) {
                std::abort();
            }
            for (const plat::GpuEffectState& s : p.states) {
                if (s.state >= plat::kGpuStateCount) std::abort();
            }
        }
    }
    for (const plat::GpuEffectSampler& s : desc.samplers) {
        if (s.parameter >= int(desc.parameters.size()) || s.stage > 3) std::abort();
    }
    return 0;
}
