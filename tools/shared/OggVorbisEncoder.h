// Ogg Vorbis streams from stereo float samples, through libvorbisenc: the
// data generator's music and the tests' sound fixtures. Header-only, like
// the rest of this folder: each tool is one program of its own.
#pragma once

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace tool {

// frames stereo frames (left, right, left, ...) at rate, variable bit rate
// of the quality given, appended to out as one logical stream with the
// serial number given (a fixed one gives the same bytes on every run).
// False, with nothing appended, when the encoder refuses rate or quality.
inline bool EncodeOggVorbis(const float* interleaved, std::size_t frames, int rate, float quality, int serial,
                            std::string* out)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    auto take = [&] {
        out->append(reinterpret_cast<char*>(page.header), static_cast<std::size_t>(page.header_len));
        out->append(reinterpret_cast<char*>(page.body), static_cast<std::size_t>(page.body_len));
    };
    while (ogg_stream_flush(&os, &page)) take();
    std::size_t done = 0;
    bool end = false;
    while (!end) {
        const std::size_t n = std::min<std::size_t>(4096, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i) {
                buffer[0][i] = interleaved[2 * (done + i)];
                buffer[1][i] = interleaved[2 * (done + i) + 1];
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
    return true;
}

}  // namespace tool
