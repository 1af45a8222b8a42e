#include "platform/ffmpeg/MediaDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace korvalen::platform::ffmpeg {

namespace {

// A read position over bytes in memory, for a session that reads no file.
struct MemoryReader {
    const std::string* bytes = nullptr;
    std::int64_t position = 0;
};

int readMemory(void* opaque, std::uint8_t* buffer, int size) {
    auto& reader = *static_cast<MemoryReader*>(opaque);
    const auto left = static_cast<std::int64_t>(reader.bytes->size()) - reader.position;
    if (left <= 0 || size <= 0) return AVERROR_EOF;
    const auto n = std::min<std::int64_t>(left, size);
    std::memcpy(buffer, reader.bytes->data() + reader.position, static_cast<std::size_t>(n));
    reader.position += n;
    return static_cast<int>(n);
}

std::int64_t seekMemory(void* opaque, std::int64_t offset, int whence) {
    auto& reader = *static_cast<MemoryReader*>(opaque);
    const auto size = static_cast<std::int64_t>(reader.bytes->size());
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return size;
    const std::int64_t base = whence == SEEK_SET   ? 0
                              : whence == SEEK_CUR ? reader.position
                              : whence == SEEK_END ? size
                                                   : -1;
    // Compared without adding, so that no offset can overflow.
    if (base < 0 || offset < -base || offset > size - base) return AVERROR(EINVAL);
    reader.position = base + offset;
    return reader.position;
}

}  // namespace

struct MediaDecoder::Session {
    MemoryReader reader;
    AVIOContext* io = nullptr;  // ours when reading from memory; the format context does not free it
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* audioFrame = nullptr;
    bool inputEnded = false;
    double startSeconds = 0;      // time of the first video frame
    double nextAudioSeconds = 0;  // for audio frames without a time stamp
    int outChannels = 0;          // the sound handed on keeps the channels and rate it opened with
    int outRate = 0;
    // What the resampler was set up to read: a stream may change it from one frame to the next.
    int inRate = 0;
    int inFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout inLayout{};
    std::vector<std::int16_t> samples;

    ~Session() {
        av_channel_layout_uninit(&inLayout);
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&audioFrame);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&audio);
        avcodec_free_context(&video);
        avformat_close_input(&format);
        if (io) av_freep(&io->buffer);  // the library may have replaced the buffer it was given
        avio_context_free(&io);
    }
};

namespace {

AVCodecContext* openCodec(const AVStream* stream, const MediaDecoder::Limits& limits) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return nullptr;
    context->thread_count = 1;  // plays on the user-interface thread; no helper threads wanted
    if (limits.maxPixels > 0) context->max_pixels = limits.maxPixels;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

// Opens the format context on the source; a context allocated here and not opened is freed here.
bool openInput(MediaDecoder::Session& s, const MediaDecoder::Source& source) {
    s.format = avformat_alloc_context();
    if (!s.format) return false;
    if (source.limits.probeBytes > 0) s.format->probesize = source.limits.probeBytes;
    if (source.inMemory) {
        constexpr int kBufferSize = 4096;
        s.reader.bytes = &source.bytes;
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
        if (!buffer) return false;
        s.io = avio_alloc_context(buffer, kBufferSize, 0, &s.reader, readMemory, nullptr, seekMemory);
        if (!s.io) {
            av_free(buffer);
            return false;
        }
        s.format->pb = s.io;
    }
    // On failure the library frees the context and clears the pointer.
    return avformat_open_input(&s.format, source.inMemory ? "" : source.path.c_str(), nullptr, nullptr) == 0;
}

// Sets the resampler up to turn sound of the given kind into the session's output; false (and no
// resampler) when it cannot.
bool setUpResampler(MediaDecoder::Session& s, int rate, int format, const AVChannelLayout& layout) {
    swr_free(&s.resampler);
    av_channel_layout_uninit(&s.inLayout);
    s.inRate = 0;
    if (rate <= 0 || layout.nb_channels <= 0 || av_channel_layout_copy(&s.inLayout, &layout) < 0) return false;
    AVChannelLayout out;
    av_channel_layout_default(&out, s.outChannels);
    const bool ready = swr_alloc_set_opts2(&s.resampler, &out, AV_SAMPLE_FMT_S16, s.outRate, &s.inLayout,
                                           static_cast<AVSampleFormat>(format), rate, 0, nullptr) == 0 &&
                       swr_init(s.resampler) >= 0;
    av_channel_layout_uninit(&out);
    if (!ready) {
        swr_free(&s.resampler);
        return false;
    }
    s.inRate = rate;
    s.inFormat = format;
    return true;
}

// A frame whose rate, sample format or channels differ from the last frame's would be read with the
// wrong layout (a mono frame in a stereo stream has one plane, not two).
bool resamplerFits(MediaDecoder::Session& s, const AVFrame& frame) {
    if (s.resampler && frame.sample_rate == s.inRate && frame.format == s.inFormat &&
        av_channel_layout_compare(&frame.ch_layout, &s.inLayout) == 0)
        return true;
    return setUpResampler(s, frame.sample_rate, frame.format, frame.ch_layout);
}

std::unique_ptr<MediaDecoder::Session> openSession(const MediaDecoder::Source& source) {
    auto s = std::make_unique<MediaDecoder::Session>();
    if (!openInput(*s, source)) return nullptr;
    if (avformat_find_stream_info(s->format, nullptr) < 0) return nullptr;
    s->videoIndex = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s->videoIndex < 0) return nullptr;
    const AVStream* videoStream = s->format->streams[s->videoIndex];
    s->video = openCodec(videoStream, source.limits);
    if (!s->video) return nullptr;
    s->audioIndex = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, s->videoIndex, nullptr, 0);
    if (s->audioIndex >= 0) {
        s->audio = openCodec(s->format->streams[s->audioIndex], source.limits);
        if (s->audio && s->audio->ch_layout.nb_channels > 0 && s->audio->sample_rate > 0) {
            s->outChannels = std::min(2, s->audio->ch_layout.nb_channels);
            s->outRate = s->audio->sample_rate;
            setUpResampler(*s, s->audio->sample_rate, s->audio->sample_fmt, s->audio->ch_layout);
        }
        if (!s->resampler) {
            avcodec_free_context(&s->audio);
            s->audioIndex = -1;
        }
    } else {
        s->audioIndex = -1;
    }
    if (videoStream->start_time != AV_NOPTS_VALUE)
        s->startSeconds = static_cast<double>(videoStream->start_time) * av_q2d(videoStream->time_base);
    else if (s->format->start_time != AV_NOPTS_VALUE)
        s->startSeconds = static_cast<double>(s->format->start_time) / AV_TIME_BASE;
    s->nextAudioSeconds = 0;
    s->packet = av_packet_alloc();
    s->frame = av_frame_alloc();
    s->audioFrame = av_frame_alloc();
    if (!s->packet || !s->frame || !s->audioFrame) return nullptr;
    return s;
}

void decodeAudioPacket(MediaDecoder::Session& s, const AVPacket* packet, const MediaDecoder::AudioHandler& handler) {
    if (avcodec_send_packet(s.audio, packet) < 0) return;
    const AVStream* stream = s.format->streams[s.audioIndex];
    while (avcodec_receive_frame(s.audio, s.audioFrame) == 0) {
        const int capacity =
            resamplerFits(s, *s.audioFrame) ? swr_get_out_samples(s.resampler, s.audioFrame->nb_samples) : 0;
        if (capacity > 0) {
            s.samples.resize(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(s.outChannels));
            auto* out = reinterpret_cast<std::uint8_t*>(s.samples.data());
            const int converted =
                swr_convert(s.resampler, &out, capacity, const_cast<const std::uint8_t**>(s.audioFrame->extended_data),
                            s.audioFrame->nb_samples);
            double seconds = s.nextAudioSeconds;
            if (s.audioFrame->best_effort_timestamp != AV_NOPTS_VALUE)
                seconds = static_cast<double>(s.audioFrame->best_effort_timestamp) * av_q2d(stream->time_base) -
                          s.startSeconds;
            if (converted > 0) {
                s.nextAudioSeconds = seconds + static_cast<double>(converted) / s.outRate;
                handler(s.samples.data(), static_cast<std::size_t>(converted) * static_cast<std::size_t>(s.outChannels),
                        seconds);
            }
        }
        av_frame_unref(s.audioFrame);
    }
}

}  // namespace

std::unique_ptr<MediaDecoder> MediaDecoder::open(const std::string& hostPath, OpenResult& result,
                                                 const Limits& limits) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(hostPath, error)) {
        result = OpenResult::NotFound;
        return nullptr;
    }
    return openSource(Source{hostPath, {}, false, limits}, result);
}

std::unique_ptr<MediaDecoder> MediaDecoder::openFromMemory(std::string bytes, OpenResult& result,
                                                           const Limits& limits) {
    return openSource(Source{{}, std::move(bytes), true, limits}, result);
}

std::unique_ptr<MediaDecoder> MediaDecoder::openSource(Source source, OpenResult& result) {
    av_log_set_level(AV_LOG_FATAL);  // broken files are reported through results, not on stderr
    result = OpenResult::Invalid;
    std::unique_ptr<MediaDecoder> decoder(new MediaDecoder());
    decoder->source_ = std::move(source);
    if (!decoder->restart()) return nullptr;
    const AVStream* stream = decoder->session_->format->streams[decoder->session_->videoIndex];
    AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) decoder->fps_ = av_q2d(rate);
    if (decoder->fps_ < 1 || decoder->fps_ > 240) decoder->fps_ = 25.0;

    // Program streams carry no frame count, so the frames are counted by decoding them once.
    // Intra-coded frames with a time stamp are noted on the way as places to start a range from.
    std::uint32_t count = 0;
    decoder->counting_ = true;
    const std::uint32_t maxFrames = decoder->source_.limits.maxFrames;
    while (decoder->decodeNext(false)) {
        if (++count > maxFrames && maxFrames > 0) return nullptr;
    }
    decoder->counting_ = false;
    if (count == 0) return nullptr;
    decoder->frameCount_ = count;
    if (!decoder->restart()) return nullptr;
    decoder->restarts_ = 0;
    result = OpenResult::Ok;
    return decoder;
}

MediaDecoder::~MediaDecoder() = default;

bool MediaDecoder::hasAudio() const { return session_ && session_->audioIndex >= 0; }
int MediaDecoder::sampleRate() const { return hasAudio() ? session_->outRate : 0; }
int MediaDecoder::channels() const { return hasAudio() ? session_->outChannels : 0; }

bool MediaDecoder::restart() {
    session_ = openSession(source_);
    delivered_ = 0;
    held_ = false;
    jumped_ = false;
    ++restarts_;
    return session_ != nullptr;
}

bool MediaDecoder::seekTo(std::uint32_t number) {
    if (number == 0) number = 1;
    const Keyframe* nearest = nullptr;
    for (const Keyframe& k : keyframes_)
        if (k.number <= number) nearest = &k;
    const bool canGoOn = session_ && number > delivered_;
    // A keyframe ahead of the current place saves decoding the frames in between; the place is
    // checked by the frame's position and time stamp, and opening again is the fallback, because a
    // byte seek in a program stream is not frame-exact.
    if (nearest && nearest->number > 1 && (!canGoOn || nearest->number > delivered_ + 1)) {
        if (jumpTo(*nearest)) {
            ++keyframeJumps_;
        } else if (!restart()) {
            return false;
        }
    } else if (!canGoOn) {
        if (!restart()) return false;
    }
    while (delivered_ + 1 < number) {
        if (!decodeCounted(false)) return false;
    }
    return true;
}

bool MediaDecoder::decodeCounted(bool convert) {
    if (decodeNext(convert)) return true;
    if (!jumped_ || delivered_ >= frameCount_) return false;
    // In a damaged stream, frames after a keyframe may need pictures from before it, and decoding from
    // the keyframe ends early; the file is decoded from its start instead, now and for later ranges.
    const std::uint32_t wanted = delivered_ + 1;
    keyframes_.clear();
    if (!restart()) return false;
    while (delivered_ + 1 < wanted) {
        if (!decodeNext(false)) return false;
    }
    return decodeNext(convert);
}

bool MediaDecoder::jumpTo(const Keyframe& keyframe) {
    if (!session_ && !(session_ = openSession(source_))) return false;
    Session& s = *session_;
    held_ = false;
    if (av_seek_frame(s.format, s.videoIndex, keyframe.position, AVSEEK_FLAG_BYTE) < 0) return false;
    avcodec_flush_buffers(s.video);
    s.inputEnded = false;
    // Frames that depend on pictures before the jump may come first; they are passed over.
    for (int i = 0; i < 8 && receive(); ++i) {
        if (s.frame->pkt_pos == keyframe.position && s.frame->best_effort_timestamp == keyframe.timestamp &&
            s.frame->pict_type == AV_PICTURE_TYPE_I) {
            held_ = true;
            jumped_ = true;
            delivered_ = keyframe.number - 1;
            return true;
        }
        av_frame_unref(s.frame);
    }
    return false;
}

bool MediaDecoder::nextFrame() { return decodeCounted(true); }

bool MediaDecoder::receive() {
    Session& s = *session_;
    while (true) {
        const int received = avcodec_receive_frame(s.video, s.frame);
        if (received == 0) return true;
        if (received != AVERROR(EAGAIN) || s.inputEnded) return false;
        const int read = av_read_frame(s.format, s.packet);
        if (read < 0) {
            s.inputEnded = true;
            avcodec_send_packet(s.video, nullptr);  // drain what the decoder still holds
            continue;
        }
        if (s.packet->stream_index == s.videoIndex) {
            avcodec_send_packet(s.video, s.packet);  // a damaged packet is skipped
        }
        av_packet_unref(s.packet);
    }
}

bool MediaDecoder::decodeNext(bool convert) {
    if (!session_) return false;
    Session& s = *session_;
    if (held_) {
        held_ = false;
    } else if (!receive()) {
        return false;
    }
    ++delivered_;
    if (counting_ && s.frame->pict_type == AV_PICTURE_TYPE_I && s.frame->pkt_pos >= 0 &&
        s.frame->best_effort_timestamp != AV_NOPTS_VALUE)
        keyframes_.push_back({delivered_, s.frame->pkt_pos, s.frame->best_effort_timestamp});
    if (convert && s.frame->width > 0 && s.frame->height > 0) {
        width_ = s.frame->width;
        height_ = s.frame->height;
        s.scaler = sws_getCachedContext(s.scaler, width_, height_, static_cast<AVPixelFormat>(s.frame->format), width_,
                                        height_, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        const int stride = width_ * 3;
        rgb_.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_));
        std::uint8_t* planes[1] = {rgb_.data()};
        const int strides[1] = {stride};
        if (!s.scaler || sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, height_, planes, strides) != height_)
            std::fill(rgb_.begin(), rgb_.end(), std::uint8_t{0});
    }
    av_frame_unref(s.frame);
    return true;
}

void MediaDecoder::rewindAudio() {
    audioSession_.reset();
    if (hasAudio()) audioSession_ = openSession(source_);
}

void MediaDecoder::decodeAudioUntil(double seconds) {
    if (!audioSession_ || audioSession_->audioIndex < 0) return;
    Session& s = *audioSession_;
    while (!s.inputEnded && s.nextAudioSeconds < seconds) {
        if (av_read_frame(s.format, s.packet) < 0) {
            s.inputEnded = true;
            if (audio_) decodeAudioPacket(s, nullptr, audio_);
            break;
        }
        if (s.packet->stream_index == s.audioIndex && audio_) decodeAudioPacket(s, s.packet, audio_);
        av_packet_unref(s.packet);
    }
}

RgbFrame MediaDecoder::frame() const {
    return RgbFrame{width_, height_, width_ * 3, rgb_.empty() ? nullptr : rgb_.data()};
}

}  // namespace korvalen::platform::ffmpeg
