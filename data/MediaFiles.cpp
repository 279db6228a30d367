/*
 * Checks that the picture and sound files named by the loaded data really are PNG, Ogg Vorbis or
 * Ogg Opus, by walking their chunks or pages without decoding pixels or samples. CheckMediaFiles
 * takes the sprites, then the sound variations, reads each file through DataFiles and passes the
 * bytes to PictureProblem or SoundProblem. Those return the first cause found, or nothing, and
 * CheckMediaFiles wraps a cause with the JSON path of the entry that names the file. The data must
 * be loaded beforehand, since names and root come from it.
 */
#include "data/MediaFiles.h"

#include "engine/ui/UI.h"

#include <array>
#include <cstdint>

namespace td {

namespace {

// The caller must make sure that four bytes exist at the offset. Each byte goes through uint8_t
// because a signed char such as 0x89 would otherwise spread its sign over the higher bits.
std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 |
           std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
}

// Ogg's codec headers store the low byte first: 44 AC 00 00 reads as 44100.
std::uint32_t LittleEndian32(std::string_view bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) |
           std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

// The check sum of PNG chunks (ISO 3309, as zlib's crc32).
std::uint32_t Crc32(std::string_view bytes) {
    // Built once, on the first call. Entry n is what eight shifts make of byte n: 128 reaches 1
    // after seven, and the eighth leaves 0xEDB88320.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (char b : bytes)
        c = table[(c ^ std::uint8_t(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

bool DepthFits(int colour, int depth) {
    switch (colour) {
    case 0: // grey
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: // palette
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2: // RGB
    case 4: // grey and alpha
    case 6: // RGBA
        return depth == 8 || depth == 16;
    }
    // Colour types PNG does not define, such as 1 or 5, end here.
    return false;
}

std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// Escapes a key for a JSON pointer, one character at a time so that no escape is escaped again:
// "a/b~c" becomes "a~1b~0c".
std::string EscapePointer(std::string_view key) {
    std::string out;
    for (char c : key)
        out += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return out;
}

} // namespace

std::optional<std::string> PictureProblem(std::string_view bytes) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.empty()) return "an empty file";
    if (bytes.substr(0, 8) != kSignature) return "it does not start as a PNG file does";
    std::size_t at = 8;
    bool header = false, data = false;
    while (true) {
        // A chunk takes 12 bytes besides its body: length, type and check sum. The offset never
        // passes the end, so the subtraction cannot wrap; a file that stops without IEND is caught
        // here.
        if (bytes.size() - at < 12) return "it ends inside a chunk (the file is cut short)";
        std::uint32_t length = BigEndian32(bytes, at);
        std::string_view type = bytes.substr(at + 4, 4);
        // Compared with the bytes left rather than added to the offset, so a huge length cannot
        // overflow.
        if (length > bytes.size() - at - 12)
            return "its " + std::string(type) + " chunk runs past the end of the file";
        std::string_view body = bytes.substr(at + 8, length);
        // A capital first letter marks a chunk that decoders must understand. Others, such as
        // tEXt, may have a wrong check sum without the picture being refused.
        bool critical = (type[0] & 0x20) == 0;
        if (critical &&
            Crc32(bytes.substr(at + 4, 4 + length)) != BigEndian32(bytes, at + 8 + length))
            return "the check sum of its " + std::string(type) + " chunk is wrong";
        if (!header) {
            // The length of 13 is what makes the reads up to body[12] below valid.
            if (type != "IHDR" || length != 13) return "its first chunk is not the header";
            std::uint32_t width = BigEndian32(body, 0), height = BigEndian32(body, 4);
            int depth = std::uint8_t(body[8]), colour = std::uint8_t(body[9]);
            if (width == 0 || height == 0) return "it declares no pixels";
            if (width > std::uint32_t(kMaxPictureSide) || height > std::uint32_t(kMaxPictureSide))
                return "it declares " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels, more than the " + std::to_string(kMaxPictureSide) +
                       " a side "
                       "the game decodes";
            // Bytes 10 and 11 are the compression and filter methods, for which PNG defines only
            // 0; byte 12 is the interlacing, 0 or 1.
            if (!DepthFits(colour, depth) || body[10] != 0 || body[11] != 0 ||
                std::uint8_t(body[12]) > 1)
                return "its header declares a pixel format that PNG does not have";
            header = true;
        } else if (type == "IDAT") {
            data = true;
        } else if (type == "IEND") {
            if (!data) return "it has no picture data";
            return std::nullopt;
        }
        at += 12 + length;
    }
}

std::optional<std::string> SoundProblem(std::string_view bytes) {
    if (bytes.empty()) return "an empty file";
    std::size_t at = 0;
    bool first = true;
    while (at < bytes.size()) {
        // A page: "OggS", version 0, flags, position, serial, sequence, check sum, segments.
        if (bytes.size() - at < 27 || bytes.substr(at, 4) != "OggS") {
            if (first) return "it does not start with an Ogg page";
            return "it ends inside an Ogg page (the file is cut short)";
        }
        if (bytes[at + 4] != 0) return "its Ogg pages are of an unknown version";
        std::size_t segments = std::uint8_t(bytes[at + 26]);
        if (bytes.size() - at - 27 < segments)
            return "it ends inside an Ogg page (the file is cut short)";
        // The segment table's bytes add up to the body's size: two segments of 255 and 45 give 300
        // bytes, starting 29 bytes after the page does.
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i)
            body += std::uint8_t(bytes[at + 27 + i]);
        std::size_t start = at + 27 + segments;
        if (bytes.size() - start < body)
            return "it ends inside an Ogg page (the file is cut short)";
        // The codec is judged by the first page alone; later pages are checked for their framing
        // only.
        if (first) {
            std::string_view packet = bytes.substr(start, body);
            if ((bytes[at + 5] & 0x02) == 0) return "its first Ogg page does not begin a stream";
            // 30 bytes is the whole Vorbis identification header, so the reads up to its framing
            // bit in byte 29 stay inside the packet.
            if (packet.size() >= 30 && packet.substr(0, 7) == std::string_view("\x01vorbis", 7)) {
                int channels = std::uint8_t(packet[11]);
                std::uint32_t rate = LittleEndian32(packet, 12);
                if (LittleEndian32(packet, 7) != 0 || channels == 0 || rate == 0 ||
                    (packet[29] & 1) == 0)
                    return "its Vorbis stream header is damaged";
            } else if (packet.size() >= 19 && packet.substr(0, 8) == "OpusHead") {
                // The upper four bits of the Opus version are its major part, which must be 0;
                // byte 9 is the channel count.
                if ((std::uint8_t(packet[8]) >> 4) != 0 || packet[9] == 0)
                    return "its Opus stream header is damaged";
            } else {
                return "its Ogg stream is neither Vorbis nor Opus";
            }
            first = false;
        }
        at = start + body;
    }
    return std::nullopt;
}

std::vector<std::string> CheckMediaFiles(const GameData& data, const DataFiles& files) {
    std::vector<std::string> errors;
    std::string bytes;
    auto check = [&](const std::string& where, const std::string& name, bool picture) {
        auto path = ResolveAssetPath(data.root, name);
        // A name that does not resolve, or a file that DataFiles finds a problem with, adds no
        // error here: only contents are judged.
        if (!path || !files.FileProblem(*path).empty()) return;
        std::optional<std::string> problem = !files.Read(*path, bytes) ? "it cannot be read"
                                             : picture                 ? PictureProblem(bytes)
                                                                       : SoundProblem(bytes);
        if (problem)
            errors.push_back(where + ": the file " + Quote(name) + " is not " +
                             (picture ? "a PNG picture" : "an Ogg Vorbis or Opus sound") + " (" +
                             *problem + ")");
    };
    std::string sprites = (data.root / "sprites.json").generic_string() + ": /sprites/";
    // The names come from the same store that Find searches, so the result is used without a null
    // check.
    for (const std::string& name : data.assets.Names(AssetKind<Sprite>::name))
        check(sprites + EscapePointer(name), data.Find<Sprite>(name)->file, true);
    std::string sounds = (data.root / "sounds.json").generic_string() + ": /groups/";
    for (const auto& [group, sound] : data.sounds.groups)
        for (const auto& [variation, file] : sound.variations)
            check(sounds + EscapePointer(group) + "/variations/" + EscapePointer(variation), file,
                  false);
    return errors;
}

} // namespace td
