#pragma once
// An Ogg Vorbis file decoded a piece at a time with libvorbisfile, into the format of an audio
// device as SDL converts it.

#include <SDL2/SDL_audio.h>
#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace td::sdl {

class VorbisStream {
public:
    /// Null, with the reason in error, when the file cannot be read as Ogg Vorbis or its
    /// samples cannot be converted to the format (channels, frames a second) given.
    static std::unique_ptr<VorbisStream> Open(const std::string& file, SDL_AudioFormat format,
                                              int channels, int rate, std::string& error);
    ~VorbisStream();
    VorbisStream(const VorbisStream&) = delete;
    VorbisStream& operator=(const VorbisStream&) = delete;

    /// Writes up to bytes (whole frames) of the next samples into out; 0 at the end.
    std::size_t Read(std::uint8_t* out, std::size_t bytes);

    /// The length in the output's frames (0 when the file does not say).
    std::size_t Frames() const { return frames_; }
    /// Why the samples stopped before the file's end, if they did.
    const std::string& Error() const { return error_; }

private:
    VorbisStream() = default;
    void Decode();

    OggVorbis_File file_{};
    bool opened_ = false;
    int channels_ = 0;
    long rate_ = 0;
    SDL_AudioStream* convert_ = nullptr;
    std::size_t frames_ = 0;
    std::vector<std::uint8_t> piece_;
    bool ended_ = false;
    std::string error_;
};

/// The whole file's samples into out; returns why it cannot be decoded, or an empty text.
std::string DecodeWhole(const std::string& file, SDL_AudioFormat format, int channels, int rate,
                        std::vector<std::uint8_t>& out);

} // namespace td::sdl
