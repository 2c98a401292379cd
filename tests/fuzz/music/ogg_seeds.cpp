// Writes the Ogg Vorbis driver's first corpus into the folder named: short
// clips at two rates, two clips chained, and a clip with junk behind it.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/shared/OggVorbisEncoder.h"

namespace {

std::string Clip(int rate, std::size_t frames, int serial)
{
    std::vector<float> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        samples[2 * i] = 0.5f * std::sin(0.05f * float(i));
        samples[2 * i + 1] = 0.3f * std::sin(0.011f * float(i));
    }
    std::string out;
    tool::EncodeOggVorbis(samples.data(), frames, rate, 0.1f, serial, &out);
    return out;
}

bool Write(const std::string& folder, const char* name, const std::string& bytes)
{
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!f) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    const std::string a = Clip(44100, 3000, 1), b = Clip(22050, 2000, 2);
    const bool ok = Write(folder, "clip44", a) && Write(folder, "clip22", b) && Write(folder, "chained", a + b) &&
                    Write(folder, "tail", a + std::string(3000, 'j'));
    return ok ? 0 : 1;
}
