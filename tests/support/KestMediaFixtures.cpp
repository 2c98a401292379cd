/*
 * Encodes test pictures and tones through FFmpeg and muxes them into a file at the given path.
 * AddTrack opens an encoder with its stream, the file is opened and its header written, frames go
 * through Encode into the muxer, and Finish writes the trailer and frees what was made. Tracks
 * must exist before the header, which describes them, and encoders are drained with a null frame
 * before the trailer. A failed step clears `ok`, which skips later writing but still reaches
 * Finish.
 */
#include "KestMediaFixtures.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// The stream belongs to the format context and goes with it. The codec context is freed by Finish,
// and stays null when AddTrack fails before allocating it.
struct Track {
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
};

bool AddTrack(AVFormatContext* out, const char* encoderName, Track* track, void (*setup)(AVCodecContext*, const void*),
              const void* context)
{
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder) return false;
    track->stream = avformat_new_stream(out, nullptr);
    track->codec = avcodec_alloc_context3(encoder);
    if (!track->stream || !track->codec) return false;
    setup(track->codec, context);
    // Such containers keep the codec's setup data in their own header, so the encoder must know
    // before it is opened.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) track->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(track->codec, encoder, nullptr) < 0) return false;
    // Only a wish: avformat_write_header may pick another time base for the stream, so Encode
    // rescales each packet. If the muxer counts milliseconds, frame 3 at 10 frames per second goes
    // from 3 to 300.
    track->stream->time_base = track->codec->time_base;
    return avcodec_parameters_from_context(track->stream->codecpar, track->codec) >= 0;
}

// Sends a frame (null: the end) and writes every packet that comes out.
bool Encode(AVFormatContext* out, Track& track, AVFrame* frame)
{
    if (avcodec_send_frame(track.codec, frame) < 0) return false;
    AVPacket* packet = av_packet_alloc();
    for (;;) {
        // One frame may give no packet or several. A negative result ends the loop, normally
        // because the encoder wants more input or, after the null frame, is empty.
        const int r = avcodec_receive_packet(track.codec, packet);
        if (r < 0) break;
        av_packet_rescale_ts(packet, track.codec->time_base, track.stream->time_base);
        packet->stream_index = track.stream->index;
        av_interleaved_write_frame(out, packet);
    }
    av_packet_free(&packet);
    return true;
}

// `first` is the frame's place in the whole tone, so the phase runs on from block to block without
// a click. 16384 is half of the 16-bit scale's 32768.
void FillTone(AVFrame* frame, std::int64_t first, int rate)
{
    auto* samples = reinterpret_cast<std::int16_t*>(frame->data[0]);
    for (int i = 0; i < frame->nb_samples; ++i) {
        const double t = static_cast<double>(first + i) / rate;
        const auto s = static_cast<std::int16_t>(16384.0 * std::sin(2.0 * M_PI * 440.0 * t));
        samples[2 * i] = s;
        samples[2 * i + 1] = s;
    }
}

void SetupSound(AVCodecContext* c, const void* rate)
{
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = *static_cast<const int*>(rate);
    c->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    c->time_base = {1, c->sample_rate};
}

bool WriteTone(AVFormatContext* out, Track& sound, double seconds)
{
    const int rate = sound.codec->sample_rate;
    // Encoders that take any frame length, such as PCM, report 0 here. One second at 44100 then
    // makes 43 blocks of 1024 and a last one of 68.
    const int block = sound.codec->frame_size > 0 ? sound.codec->frame_size : 1024;
    const auto total = static_cast<std::int64_t>(seconds * rate);
    AVFrame* frame = av_frame_alloc();
    bool ok = true;
    for (std::int64_t at = 0; at < total && ok; at += block) {
        // The unref below clears these fields along with the buffer, so they are set again for
        // each block.
        frame->nb_samples = static_cast<int>(std::min<std::int64_t>(block, total - at));
        frame->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_copy(&frame->ch_layout, &sound.codec->ch_layout);
        frame->sample_rate = rate;
        ok = av_frame_get_buffer(frame, 0) >= 0;
        if (!ok) break;
        FillTone(frame, at, rate);
        frame->pts = at;
        ok = Encode(out, sound, frame);
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    return ok && Encode(out, sound, nullptr);
}

void Finish(AVFormatContext* out, Track* tracks, int count, bool wrote)
{
    // The trailer needs a written header and a file still open, so it comes before the closing
    // below.
    if (wrote) av_write_trailer(out);
    for (int i = 0; i < count; ++i) avcodec_free_context(&tracks[i].codec);
    if (out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
}

}  // namespace

bool KestWriteMovie(const std::string& path, const KestMovieSpec& spec)
{
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, spec.container, path.c_str()) < 0 || !out) return false;
    Track tracks[2];
    Track& video = tracks[0];
    Track& sound = tracks[1];
    const bool withSound = spec.soundSeconds > 0.0;
    const int soundRate = 44100;
    // FFV1 is lossless, so the stored colours differ from the spec's only by the conversion to
    // YUV.
    bool ok = AddTrack(
        out, "ffv1", &video,
        [](AVCodecContext* c, const void* s) {
            const auto* m = static_cast<const KestMovieSpec*>(s);
            c->width = m->width;
            c->height = m->height;
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->time_base = {1, m->framesPerSecond};
            c->framerate = {m->framesPerSecond, 1};
        },
        &spec);
    if (ok && withSound) ok = AddTrack(out, "pcm_s16le", &sound, SetupSound, &soundRate);
    if (ok) ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    if (ok) ok = avformat_write_header(out, nullptr) >= 0;
    // Kept apart from `ok`, which a later failure may clear while the header still calls for a
    // trailer.
    const bool wrote = ok;

    AVFrame* rgb = av_frame_alloc();
    AVFrame* yuv = av_frame_alloc();
    rgb->format = AV_PIX_FMT_BGRA;
    rgb->width = yuv->width = spec.width;
    rgb->height = yuv->height = spec.height;
    yuv->format = AV_PIX_FMT_YUV420P;
    ok = ok && av_frame_get_buffer(rgb, 0) >= 0 && av_frame_get_buffer(yuv, 0) >= 0;
    SwsContext* scaler = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGRA, spec.width, spec.height,
                                        AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    for (std::size_t k = 0; ok && k < spec.left.size(); ++k) {
        for (int y = 0; y < spec.height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(rgb->data[0] + y * rgb->linesize[0]);
            for (int x = 0; x < spec.width; ++x)
                row[x] = 0xFF000000u | (x < spec.width / 2 ? spec.left[k] : spec.right[k]);
        }
        // The encoder may still hold a reference to the last picture's buffer; the frame then gets
        // its own copy, so that a queued picture is not overwritten.
        ok = av_frame_make_writable(yuv) >= 0;
        sws_scale(scaler, rgb->data, rgb->linesize, 0, spec.height, yuv->data, yuv->linesize);
        yuv->pts = static_cast<std::int64_t>(k);
        ok = ok && Encode(out, video, yuv);
    }
    sws_freeContext(scaler);
    av_frame_free(&rgb);
    av_frame_free(&yuv);
    ok = ok && Encode(out, video, nullptr);
    if (ok && withSound) ok = WriteTone(out, sound, spec.soundSeconds);
    Finish(out, tracks, withSound ? 2 : 1, wrote);
    return ok;
}

bool KestWriteAudioFile(const std::string& path, double seconds)
{
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "flac", path.c_str()) < 0 || !out) return false;
    Track sound;
    const int rate = 22050;
    bool ok = AddTrack(out, "flac", &sound, SetupSound, &rate);
    if (ok) ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    if (ok) ok = avformat_write_header(out, nullptr) >= 0;
    const bool wrote = ok;
    if (ok) ok = WriteTone(out, sound, seconds);
    Finish(out, &sound, 1, wrote);
    return ok;
}
