/*
 * Samples pass through two stages: libvorbisfile decodes them to 16-bit into piece_, and an SDL
 * audio stream converts those to the output format. Read drains the converter and calls Decode
 * only when it runs dry. Decode sets ended_ at the end of the file or on a failure, after which
 * Read hands out what is left and then returns 0. Only Error tells the two endings apart, which is
 * how DecodeWhole decides whether to keep its result.
 */
#include "backends/sdl/VorbisStream.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace td::sdl {

std::unique_ptr<VorbisStream> VorbisStream::Open(const std::string& file, SDL_AudioFormat format,
                                                 int channels, int rate, std::string& error) {
    std::unique_ptr<VorbisStream> s(new VorbisStream());
    if (int status = ov_fopen(file.c_str(), &s->file_); status != 0) {
        error = status == OV_ENOTVORBIS   ? "it is not Ogg Vorbis"
                : status == OV_EBADHEADER ? "its Vorbis headers are broken"
                : status == OV_EVERSION   ? "its Vorbis version is not one the decoder reads"
                                          : "it cannot be read";
        return nullptr;
    }
    // From here the destructor must call ov_clear, on the early returns below too; after a failed
    // ov_fopen there is nothing to clear.
    s->opened_ = true;
    const vorbis_info* info = ov_info(&s->file_, -1);
    if (!info || info->channels < 1 || info->rate < 1 || info->rate > 384000) {
        error = "it declares no channels or an impossible rate";
        return nullptr;
    }
    // Kept so that Decode can compare later sections: convert_ is built for this one source
    // format.
    s->channels_ = info->channels;
    s->rate_ = info->rate;
    s->convert_ = SDL_NewAudioStream(AUDIO_S16SYS, Uint8(std::min(info->channels, 255)),
                                     int(info->rate), format, Uint8(channels), rate);
    if (!s->convert_) {
        error = "its " + std::to_string(info->channels) + " channels at " +
                std::to_string(info->rate) + " Hz cannot be played (" + SDL_GetError() + ")";
        return nullptr;
    }
    ogg_int64_t total = ov_pcm_total(&s->file_, -1);
    // 441000 frames at 44100 Hz become 480000 at 48000. A negative total (a file that cannot seek)
    // leaves frames_ at 0.
    if (total > 0) s->frames_ = std::size_t(double(total) * rate / double(info->rate));
    s->piece_.resize(std::size_t(4096) * 2 * std::size_t(info->channels));
    return s;
}

VorbisStream::~VorbisStream() {
    if (convert_) SDL_FreeAudioStream(convert_);
    if (opened_) ov_clear(&file_);
}

std::size_t VorbisStream::Read(std::uint8_t* out, std::size_t bytes) {
    std::size_t done = 0;
    while (done < bytes) {
        int got = SDL_AudioStreamGet(convert_, out + done, int(bytes - done));
        if (got > 0) {
            done += std::size_t(got);
            continue;
        }
        // Nothing came although room is left: the converter needs more input, or after ended_ it
        // is empty for good.
        if (got < 0 || ended_) break;
        Decode();
    }
    return done;
}

void VorbisStream::Decode() {
    int section = 0;
    long n = ov_read(&file_, reinterpret_cast<char*>(piece_.data()), int(piece_.size()),
                     SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0, 2, 1, &section);
    if (n == OV_HOLE) return; // a gap in the data: decoding goes on after it
    const vorbis_info* info = n > 0 ? ov_info(&file_, section) : nullptr;
    if (n > 0 && (!info || info->channels != channels_ || info->rate != rate_)) {
        error_ = "its channels or rate change part way";
        n = 0;
    } else if (n < 0) {
        error_ = "its data is broken part way";
    }
    if (n <= 0) {
        ended_ = true;
        // The converter holds back samples while it waits for more input; without the flush the
        // sound's tail would be lost.
        SDL_AudioStreamFlush(convert_);
        return;
    }
    if (SDL_AudioStreamPut(convert_, piece_.data(), int(n)) != 0) {
        error_ = SDL_GetError();
        ended_ = true;
    }
}

std::string DecodeWhole(const std::string& file, SDL_AudioFormat format, int channels, int rate,
                        std::vector<std::uint8_t>& out) {
    out.clear();
    std::string error;
    auto stream = VorbisStream::Open(file, format, channels, rate, error);
    if (!stream) return error;
    std::uint8_t piece[16384];
    for (std::size_t n; (n = stream->Read(piece, sizeof piece)) > 0;)
        out.insert(out.end(), piece, piece + n);
    // A failure part way discards what was decoded, so out holds the whole sound or nothing.
    if (!stream->Error().empty()) out.clear();
    return stream->Error();
}

} // namespace td::sdl
