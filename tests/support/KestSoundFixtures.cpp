#include "KestSoundFixtures.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>

void KestPutU16(std::string& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<char>(value));
    bytes.push_back(static_cast<char>(value >> 8));
}

void KestPutU32(std::string& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
}

std::string KestMakeOggClip(std::uint32_t frames)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, 2, 44100, 0.3f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 7);
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    std::string out;
    ogg_page page;
    auto take = [&] {
        out.append(reinterpret_cast<char*>(page.header), static_cast<std::size_t>(page.header_len));
        out.append(reinterpret_cast<char*>(page.body), static_cast<std::size_t>(page.body_len));
    };
    while (ogg_stream_flush(&os, &page)) take();
    std::uint32_t done = 0;
    bool end = false;
    while (!end) {
        const std::uint32_t n = std::min<std::uint32_t>(1024, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (std::uint32_t i = 0; i < n; ++i) {
                buffer[0][i] = 0.5f * std::sin(0.05f * float(done + i));
                buffer[1][i] = 0.3f * std::sin(0.011f * float(done + i));
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) {
                    take();
                    if (ogg_page_eos(&page)) end = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::string KestMakeWavClip(std::uint32_t frames)
{
    std::string format, data;
    KestPutU16(format, 1);  // PCM
    KestPutU16(format, 1);
    KestPutU32(format, 22050);
    KestPutU32(format, 22050 * 2);
    KestPutU16(format, 2);
    KestPutU16(format, 16);
    for (std::uint32_t i = 0; i < frames; ++i) KestPutU16(data, static_cast<std::uint16_t>((i % 50) * 200));
    std::string chunks = "fmt ";
    KestPutU32(chunks, static_cast<std::uint32_t>(format.size()));
    chunks += format + "data";
    KestPutU32(chunks, static_cast<std::uint32_t>(data.size()));
    chunks += data;
    std::string riff = "RIFF";
    KestPutU32(riff, static_cast<std::uint32_t>(chunks.size() + 4));
    return riff + "WAVE" + chunks;
}
