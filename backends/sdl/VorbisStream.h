#pragma once
// An Ogg Vorbis file decoded a piece at a time with libvorbisfile, into the format of an audio
// device as SDL converts it: the music plays from it a buffer at a time, and the short sounds
// are read from it whole.

#include "backends/sdl/MixerVoices.h"

#include <SDL2/SDL_audio.h>
#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace td::sdl {

class VorbisStream : public SampleStream {
public:
    /// Null, with the reason in error, when the file cannot be read as Ogg Vorbis or its
    /// samples cannot be converted to the format (channels, frames a second) given. A loop goes
    /// back to its start at its end, sample for sample.
    static std::shared_ptr<VorbisStream> Open(const std::string& file, bool loop,
                                              SDL_AudioFormat format, int channels, int rate,
                                              std::string& error);
    ~VorbisStream() override;
    VorbisStream(const VorbisStream&) = delete;
    VorbisStream& operator=(const VorbisStream&) = delete;

    std::size_t Read(std::uint8_t* out, std::size_t bytes) override;

    /// The length in the output's frames (0 when the file does not say).
    std::size_t Frames() const { return frames_; }
    /// Why the samples stopped before the file's end, if they did.
    const std::string& Error() const { return error_; }

private:
    explicit VorbisStream(bool loop) : loop_(loop) {}
    void Decode();

    OggVorbis_File file_{};
    bool opened_ = false;
    bool loop_;
    int channels_ = 0;
    long rate_ = 0;
    SDL_AudioStream* convert_ = nullptr;
    std::size_t frames_ = 0;
    std::vector<std::uint8_t> piece_;
    bool ended_ = false, decodedSinceStart_ = false;
    std::string error_;
};

} // namespace td::sdl
