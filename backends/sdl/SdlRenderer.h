#pragma once
// Turns the engine's draw lists into pixels with an SDL renderer (software or GPU).
//
// Sprites are decoded when first needed and resampled (area-averaged, alpha-weighted) to the
// exact pixel size they are drawn at, mirrored when a tile has turned past its edge, so that
// nearly every draw is a one-to-one copy: smooth at any window size, and cheap with SDL's
// software renderer. A picture is made while its file is read, straight into its texture with the
// software renderer, and the decoded file is not kept (but for one small picture changing size on
// its own, for a moment): while a picture shrinks through sizes (a zoom out, a tile turning) a
// larger size already made is drawn scaled down, and the size it comes to rest at is made. A
// sprite's tint is baked into its picture as well (tints seldom change), since SDL's software blits
// are several times slower with a colour to multiply. Pictures a frame needs that are not ready yet
// are made on several threads at once; Prefetch makes the ones a scene will show later on a
// background thread, so they do not stall the frame in which they first appear. Glyphs are
// rasterised once per pixel size and colour. Quads that are neither upright nor mirrored (turned
// about the screen axis) go through SDL_RenderGeometry. A picture of one colour (a dimmer, a fade)
// is filled in as a rectangle and never resampled. At rest (Trim) only what the screen shows and
// what the scene will show are kept.

#include "backends/sdl/Image.h"
#include "backends/sdl/TtfFonts.h"
#include "engine/core/Log.h"
#include "engine/data/Assets.h"
#include "engine/ui/DrawChanges.h"
#include "engine/ui/DrawList.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_Color;

namespace td::sdl {

/// A sprite as drawn: its size in pixels, its mirroring and its tint (0xRRGGBB).
struct PictureKey {
    const Sprite* sprite;
    int width, height;
    bool mirrorX, mirrorY;
    std::uint32_t tint;
    friend bool operator<(const PictureKey& a, const PictureKey& b) {
        return std::tie(a.sprite, a.width, a.height, a.mirrorX, a.mirrorY, a.tint) <
               std::tie(b.sprite, b.width, b.height, b.mirrorX, b.mirrorY, b.tint);
    }
    friend bool operator==(const PictureKey&, const PictureKey&) = default;
};

/// Pictures decoded on worker threads before there is a renderer to draw them (while SDL
/// connects to the display and the window opens), handed to it with TakeDecoded. Destroying
/// it waits for the decoding.
class EarlyDecodes {
public:
    EarlyDecodes() = default;
    /// Starts decoding the pictures of every sprite the list shows.
    static EarlyDecodes Start(const DrawList& list, const AssetFolder& data);
    /// Once the window's size is known: starts making each decoded picture at the sizes this
    /// list (built for the window's target) shows it, on several threads, and lets the decoded
    /// files go. The first frame then only copies them.
    void MakeAt(const DrawList& list);
    EarlyDecodes(EarlyDecodes&&) = default;
    EarlyDecodes& operator=(EarlyDecodes&&) = default;
    ~EarlyDecodes();

private:
    friend class SdlRenderer;
    struct Decoded {
        RgbaImage image;
        std::optional<std::string> error;
    };
    std::map<const Sprite*, std::future<Decoded>> pictures_;
    struct Made {
        std::vector<PictureKey> keys;
        std::vector<RgbaImage> images; // one per key
        std::optional<std::uint32_t> solid;
        std::optional<std::string> error;
    };
    std::map<const Sprite*, std::future<Made>> made_;
    std::vector<std::jthread> workers_; // joined when dropped, also by a move onto it
};

/// Draws with a renderer it does not own; owns its textures and its background thread and
/// must be destroyed before the renderer. Call from the main thread only.
class SdlRenderer {
public:
    SdlRenderer(SDL_Renderer* renderer, const AssetFolder& data, TtfFonts& fonts, Log& log);
    ~SdlRenderer();
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    /// Draws the list over the whole output: the letterbox colour, the target filled with the
    /// list's clear colour, then the items clipped to the target. Does not present. With
    /// drawChangesOnly, only the areas where this list differs from the last one drawn are
    /// painted again (see Painted).
    void Draw(const DrawList& list);
    /// The next Draw paints the whole output (its pixels were lost: a new size, an exposure).
    void Invalidate() { shown_.clear(); }

    using PixelRect = PixelArea;
    /// What the last Draw painted: the whole output, or the areas that changed (none when
    /// the list drew the same picture).
    const std::vector<PixelRect>& Painted() const { return painted_; }
    bool PaintedAll() const { return paintedAll_; }

    /// Takes over pictures decoded before the renderer existed; the next Draw uses them.
    void TakeDecoded(EarlyDecodes decodes) { early_ = std::move(decodes); }

    /// Starts making, in the background, the pictures of a list (typically one built with
    /// hidden elements included) at the sizes it shows them, and keeps them until the next
    /// Prefetch names others (or the memory budget needs the room).
    void Prefetch(const DrawList& list);
    /// Turns the pictures the background has finished into textures. Draw does it too; call
    /// it on frames that are not drawn, so finished pictures do not wait in memory twice.
    void TakePrefetched();
    /// Waits until every prefetch asked for so far is done (for tests and measurements).
    void FinishPrefetch();
    /// Keeps only what the screen needs while it rests: the pictures the last frame drew and
    /// those the last Prefetch named. The sizes an animation left behind go; they are made
    /// again if an animation needs them.
    void Trim();

    /// True when the last Draw showed a picture at a size not made yet, scaled from a larger
    /// one: the next frame must be drawn even if nothing moves, so that it is made.
    bool StandInsDrawn() const { return !stoodIn_.empty(); }

    /// Colour of the bars beside or above the letterboxed game.
    Color letterbox{0.043f, 0.051f, 0.071f, 1};
    /// Whether a picture passing through sizes is drawn from a larger size made already (a
    /// window; an offscreen picture, drawn once, makes every size at once).
    bool scaleWhileResizing = true;
    /// Whether Draw paints only what changed: for an output that keeps its pixels from one
    /// frame to the next (SDL's software renderer draws into the window's own surface).
    bool drawChangesOnly = false;
    /// Pictures with transparency that lie over one colour only (a tile on the board) are
    /// drawn from a copy made over that colour, without transparency: copied, not blended
    /// pixel by pixel. The copy is made by the renderer's own blend in the output's pixel
    /// format (four bytes a pixel, no alpha; SDL_PIXELFORMAT_*), so that copying it gives the
    /// pixels the blend would have; 0 (the default), or a format with alpha, draws as before.
    void FlattenOverSolid(std::uint32_t outputFormat);

    struct Stats {
        std::size_t textureBytes = 0; // resampled sprites and glyphs
        std::size_t textures = 0;
        std::size_t made = 0;      // resampled pictures made so far, drawn or prefetched
        std::size_t read = 0;      // picture files read for them (first frame's early ones aside)
        std::size_t flattened = 0; // pictures kept made over one colour
    };
    Stats GetStats() const;

private:
    using Key = PictureKey;
    struct Texture {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        int penX = 0, ascent = 0; // glyphs only
        bool opaque = false;      // every pixel's alpha is full
        std::size_t bytes = 0;
        std::uint64_t lastUsed = 0;
    };
    /// The pictures of one sprite at some sizes, made away from the main thread.
    struct Job {
        const Sprite* sprite = nullptr;
        std::vector<Key> keys;
        const RgbaImage* source = nullptr; // a kept source to start from, if any
        std::optional<RgbaImage> decoded;  // the source, decoded early or by the job
        bool keepSource = false;           // decode it whole, and keep it if it is small
        bool read = false;                 // the job read the file
        std::vector<RgbaImage> images;     // one per key
        // Per key, a texture lent to be made into (its pixels locked), or null.
        std::vector<SDL_Texture*> lent;
        std::vector<std::uint32_t*> into;
        std::optional<std::uint32_t> solid; // the one colour of the picture, if it has one
        std::optional<std::string> error;
        bool urgent = false;    // a frame waits for it
        std::uint64_t list = 0; // the Prefetch that asked for it
    };

    friend class EarlyDecodes;
    /// The item's picture as made: at most showable pixels on each side.
    static std::optional<Key> KeyOf(const DrawItem& item, std::pair<int, int> showable);
    /// Makes textures of the pictures made before the renderer was.
    void AdoptEarly();
    /// The smallest size made of the same picture, mirrored and tinted alike, at least as large.
    std::optional<Key> StandInFor(const Key& key) const;
    void Run(Job& job) const;
    void MakeMissing(const DrawList& list);
    void Adopt(Job& job);
    void AdoptPrefetched();
    void PrefetchLoop();
    const Texture* Find(const Key& key);
    const Texture* GlyphTexture(char32_t codepoint, int pixelSize, bool bold, std::uint32_t rgb);
    SDL_Texture* MakeTexture(const RgbaImage& image);
    /// Locks a new texture for each key of the job, for its pictures to be made into.
    void LendTextures(Job& job);
    /// Gives back the textures a job did not make its pictures into.
    static void ReturnLent(Job& job);
    /// Draws the item; true when its picture was a larger size standing in.
    bool DrawItemNow(const DrawList& list, std::size_t index);
    bool DrawSprite(const DrawList& list, std::size_t index);
    void DrawRect(const DrawItem& item);
    /// The pixels the item's drawing overwrites whatever lies beneath (an opaque fill or an
    /// opaque picture copied upright at its own size), as DrawItemNow draws it; none when its
    /// drawing blends, or shows something of what lies beneath.
    std::optional<PixelRect> OpaqueCover(const DrawList& list, std::size_t index);
    /// Fills the area with the background where no opaque item of the list will cover it.
    void FillUncovered(const DrawList& list, const PixelRect& area, SDL_Color background);
    /// The colour (0xRRGGBB) every pixel under the item has when it is drawn: what the
    /// painted area was filled with, or one opaque fill beneath it; none when the item is not
    /// a picture with transparency drawn whole and upright, or lies over anything else.
    std::optional<std::uint32_t> UnderItem(const DrawList& list, std::size_t index) const;
    /// The picture made over the colour, without transparency (made now if need be).
    const Texture* Flattened(const Key& key, const Texture& picture, std::uint32_t under);
    /// What decides the item's pixels when it is drawn upright at its own size: its rounded
    /// place and its picture, not the fractions of a pixel its corners moved by.
    std::optional<std::uint64_t> PixelLook(const DrawList& list, std::size_t index) const;
    void DrawGlyph(const DrawList& list, const DrawItem& item);
    /// Where a glyph lands: its texture, and an upright rectangle or a quad.
    struct GlyphPlace {
        const Texture* texture = nullptr;
        bool upright = true;
        PixelRect rect;
        DrawCorners quad{};
    };
    std::optional<GlyphPlace> PlaceGlyph(const DrawList& list, const DrawItem& item);
    /// The item as drawn, its bounds widened to a glyph's ink.
    ShownItem ShownOf(const DrawList& list, std::size_t index);
    /// Drops the sizes of each picture this frame does not draw, but the few latest small ones.
    void DropSpareSizes();
    void Evict();

    SDL_Renderer* renderer_;
    // The software renderer's textures are pictures in memory: what a frame needs is made
    // straight into them, with no copy on the way.
    bool lendTextures_ = false;
    const AssetFolder& data_;
    TtfFonts& fonts_;
    Log& log_;
    std::uint64_t frame_ = 0;
    std::size_t made_ = 0;
    std::map<const Sprite*, std::string> failed_;
    std::map<const Sprite*, std::uint32_t> solid_; // pictures of one colour, 0xAARRGGBB
    struct Source {
        RgbaImage image;
        std::uint64_t lastUsed = 0;
    };
    std::map<const Sprite*, Source> sources_; // at most one
    std::size_t read_ = 0;
    std::map<Key, Texture> scaled_;
    // Pictures made over one colour (0xRRGGBB), in the output's format (0: none made).
    std::map<std::pair<Key, std::uint32_t>, Texture> flat_;
    std::uint32_t outputFormat_ = 0;
    // Per item of the list being drawn: its picture made over what it lies on, or null.
    std::vector<const Texture*> flatOf_;
    // Per item of the list being drawn (from MakeMissing on): its picture's key when it is a
    // sprite, and that size as made, if it is.
    struct ItemPicture {
        std::optional<Key> key;
        Texture* made = nullptr;
    };
    std::vector<ItemPicture> pictures_;
    std::map<Key, Key> standIns_; // this frame's sizes not made yet, and the larger one drawn
    std::vector<Key> stoodIn_;    // sorted; the sizes the last frame drew from a larger one
    std::vector<Key> wanted_;     // sorted; what the last Prefetch named
    EarlyDecodes early_;
    std::unordered_map<std::uint64_t, Texture> glyphs_;
    // The last list drawn, item by item, and the frame it filled (empty: paint everything).
    std::vector<ShownItem> shown_;
    std::vector<ShownItem> next_; // the list being drawn; swapped with shown_ after it
    DrawTarget shownTarget_;
    Color shownClear_, shownLetterbox_;
    std::vector<PixelRect> painted_;
    bool paintedAll_ = false;
    // Reused by FillUncovered: the covers in one area, the band edges, the fills.
    std::vector<PixelRect> covers_;
    std::vector<int> edges_;
    std::vector<std::pair<int, int>> spans_;
    std::vector<SDL_Rect> fills_;

    // The background thread: prefetch jobs in, finished jobs out, both under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job> queued_;
    std::vector<Job> finished_;
    bool working_ = false;
    std::uint64_t prefetchList_ = 0; // how many Prefetch calls there were
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace td::sdl
