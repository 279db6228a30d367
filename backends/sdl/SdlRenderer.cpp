#include "backends/sdl/SdlRenderer.h"

#include "backends/sdl/WorkerThread.h"

#include <SDL2/SDL.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace td::sdl {

namespace {

// Budgets for what is kept between frames; everything drawn in the current frame stays. A size
// not made yet is made from the file again, and while a picture shrinks (a zoom out) a larger
// size stands in for it. Only a small picture a frame asks for at another size (a tile turning
// or growing, which asks again in the next frames) keeps its decoded file, one at a time and
// for a moment.
constexpr std::size_t kKeepSourceBytes = 256 * 1024;
constexpr std::uint64_t kSourceFrames = 15;
constexpr int kMaxThreads = 4;
constexpr std::size_t kLargePicture = 256 * 256 * 2;
constexpr std::size_t kTextureBudget = 24u << 20;
// Frames a texture nobody draws survives, so a size seen during an animation is dropped soon.
constexpr std::uint64_t kUnusedFrames = 90;
// Sizes of one sprite kept beyond those in use: a zoom or a growing tile makes a new size
// every frame, and only the last few are likely to come back. Only small pictures (a tile
// growing in a round) keep spares: a large one seldom comes back at a size it left.
constexpr std::size_t kSpareSizes = 4;
constexpr std::size_t kSmallPicture = 32 * 1024;
// A picture is flattened over the colour it lies on when it covers at most this share of the
// screen (1 / kFlattenShare).
constexpr double kFlattenShare = 48;
// Frames between two looks for stale pictures while none are made.
constexpr std::uint64_t kEvictEvery = 30;

Uint8 ToByte(float v) {
    return Uint8(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

SDL_Color ToSdl(Color c) {
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

/// The colour of every pixel, when they are all the same.
std::optional<std::uint32_t> OneColour(const RgbaImage& image) {
    if (image.pixels.empty()) return std::nullopt;
    std::uint32_t first = image.pixels.front();
    for (std::uint32_t p : image.pixels)
        if (p != first) return std::nullopt;
    return first;
}

/// Gives the memory of the pictures just freed back to the system: decoding and resampling
/// leave holes in the heap that glibc would otherwise keep until they happen to be reused.
void ReleaseFreed() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

float Length(Vec2 v) {
    return std::hypot(v.x, v.y);
}

bool Near(float a, float b, float eps = 0.01f) {
    return std::fabs(a - b) <= eps;
}

/// Upright (or mirrored) rectangle: each edge parallel to an axis of the output.
bool AxisAligned(const DrawCorners& c) {
    return Near(c[0].y, c[1].y) && Near(c[3].y, c[2].y) && Near(c[0].x, c[3].x) &&
           Near(c[1].x, c[2].x);
}

SDL_Vertex Vertex(Vec2 p, SDL_Color color, Vec2 uv) {
    return SDL_Vertex{SDL_FPoint{p.x, p.y}, color, SDL_FPoint{uv.x, uv.y}};
}

void DrawQuad(SDL_Renderer* renderer, SDL_Texture* texture, const std::array<Vec2, 4>& corners,
              const std::array<Vec2, 4>& uv, SDL_Color color) {
    SDL_Vertex vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] = Vertex(corners[i], color, uv[i]);
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer, texture, vertices, 4, indices, 6);
}

} // namespace

EarlyDecodes EarlyDecodes::Start(const DrawList& list, const AssetFolder& data) {
    EarlyDecodes decodes;
    std::vector<const Sprite*> sprites;
    for (const DrawItem& item : list.items)
        if (item.kind == DrawKind::Sprite && !decodes.pictures_.count(item.sprite)) {
            decodes.pictures_[item.sprite];
            sprites.push_back(item.sprite);
        }
    auto promises = std::make_shared<std::vector<std::promise<Decoded>>>(sprites.size());
    for (std::size_t i = 0; i < sprites.size(); ++i)
        decodes.pictures_[sprites[i]] = (*promises)[i].get_future();
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    std::filesystem::path root = data.root;
    int threads = std::min<int>(
        {kMaxThreads, int(sprites.size()), int(std::max(1u, std::thread::hardware_concurrency()))});
    for (int t = 0; t < threads; ++t)
        decodes.workers_.emplace_back([promises, next, sprites, root] {
            SdlThreadState sdl;
            for (std::size_t i; (i = next->fetch_add(1)) < sprites.size();) {
                Decoded d;
                auto file = ResolveAssetPath(root, sprites[i]->file);
                if (!file)
                    d.error = "the file name leaves the data folder";
                else
                    d.error = LoadImageFile(*file, d.image);
                (*promises)[i].set_value(std::move(d));
            }
        });
    return decodes;
}

EarlyDecodes::~EarlyDecodes() = default;

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, const AssetFolder& data, TtfFonts& fonts, Log& log)
    : renderer_(renderer), data_(data), fonts_(fonts), log_(log) {
    SDL_RendererInfo info;
    lendTextures_ = SDL_GetRendererInfo(renderer_, &info) == 0 && info.name &&
                    std::string_view(info.name) == "software";
}

void SdlRenderer::FlattenOverSolid(std::uint32_t outputFormat) {
    bool usable = outputFormat != SDL_PIXELFORMAT_UNKNOWN && SDL_BYTESPERPIXEL(outputFormat) == 4 &&
                  !SDL_ISPIXELFORMAT_ALPHA(outputFormat);
    outputFormat_ = usable ? outputFormat : 0;
    for (auto& [key, t] : flat_)
        SDL_DestroyTexture(t.texture);
    flat_.clear();
}

SdlRenderer::~SdlRenderer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queued_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    for (auto& [key, t] : scaled_)
        SDL_DestroyTexture(t.texture);
    for (auto& [key, t] : glyphs_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    for (auto& [key, t] : flat_)
        SDL_DestroyTexture(t.texture);
}

SdlRenderer::Stats SdlRenderer::GetStats() const {
    Stats stats;
    for (auto& [key, t] : scaled_)
        stats.textureBytes += t.bytes;
    for (auto& [key, t] : glyphs_)
        stats.textureBytes += t.bytes;
    for (auto& [key, t] : flat_)
        stats.textureBytes += t.bytes;
    stats.textures = scaled_.size() + glyphs_.size() + flat_.size();
    stats.made = made_;
    stats.flattened = flat_.size();
    stats.read = read_;
    return stats;
}

namespace {

/// The whole picture's size on screen in pixels (a fill shows the left part of it); none when
/// it is seen edge-on or shows nothing.
std::optional<std::pair<int, int>> DrawnSize(const DrawItem& item) {
    const DrawCorners& c = item.corners;
    float uSpan = item.uv[1].x - item.uv[0].x, vSpan = item.uv[0].y - item.uv[3].y;
    if (uSpan <= 0 || vSpan <= 0 || !item.sprite) return std::nullopt;
    // Clamped before the conversion: a picture can be drawn far larger than an int counts.
    double width = std::round(std::min(double(Length(c[1] - c[0]) / uSpan), 1e9));
    double height = std::round(std::min(double(Length(c[3] - c[0]) / vSpan), 1e9));
    if (!(width >= 1 && height >= 1)) return std::nullopt;
    return std::pair(int(width), int(height));
}

/// The most pixels of a picture the screen can show on each side: a picture drawn larger is
/// made at most this large and drawn scaled up, since the screen shows only part of it.
std::pair<int, int> ShowableSize(const DrawList& list) {
    auto side = [](float pixels) {
        return std::clamp(int(std::ceil(std::min(pixels, 8192.0f))), 1, 8192);
    };
    return {side(list.target.size.x), side(list.target.size.y)};
}

} // namespace

std::optional<SdlRenderer::Key> SdlRenderer::KeyOf(const DrawItem& item,
                                                   std::pair<int, int> showable) {
    auto drawn = DrawnSize(item);
    if (!drawn) return std::nullopt;
    SDL_Color tint = ToSdl(item.color);
    Key key{item.sprite,
            std::min(drawn->first, showable.first),
            std::min(drawn->second, showable.second),
            false,
            false,
            std::uint32_t(tint.r) << 16 | std::uint32_t(tint.g) << 8 | tint.b};
    const DrawCorners& c = item.corners;
    if (AxisAligned(c)) {
        key.mirrorX = c[1].x < c[0].x;
        key.mirrorY = c[3].y > c[0].y;
    }
    return key;
}

void EarlyDecodes::MakeAt(const DrawList& list) {
    std::map<const Sprite*, std::vector<PictureKey>> wanted;
    for (const DrawItem& item : list.items) {
        if (item.kind != DrawKind::Sprite || !pictures_.count(item.sprite)) continue;
        auto key = SdlRenderer::KeyOf(item, ShowableSize(list));
        if (!key) continue;
        auto& keys = wanted[key->sprite];
        if (std::find(keys.begin(), keys.end(), *key) == keys.end()) keys.push_back(*key);
    }
    struct Work {
        std::future<Decoded> decoded;
        std::vector<PictureKey> keys;
        std::promise<Made> made;
    };
    auto work = std::make_shared<std::vector<Work>>();
    for (auto& [sprite, keys] : wanted) {
        auto& w = work->emplace_back();
        w.decoded = std::move(pictures_.at(sprite));
        w.keys = std::move(keys);
        made_[sprite] = w.made.get_future();
    }
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    int threads = std::min<int>(
        {kMaxThreads, int(work->size()), int(std::max(1u, std::thread::hardware_concurrency()))});
    for (int t = 0; t < threads; ++t)
        workers_.emplace_back([work, next] {
            SdlThreadState sdl;
            for (std::size_t i; (i = next->fetch_add(1)) < work->size();) {
                Work& w = (*work)[i];
                Decoded decoded = w.decoded.get();
                Made made;
                made.keys = std::move(w.keys);
                made.error = std::move(decoded.error);
                if (!made.error && !(made.solid = OneColour(decoded.image)))
                    for (const PictureKey& key : made.keys) {
                        // A large one is what the first frame waits for: shared out.
                        int bands =
                            std::size_t(key.width) * key.height >= kLargePicture ? kMaxThreads : 1;
                        made.images.push_back(
                            Resample(decoded.image, key.width, key.height,
                                     {key.mirrorX, key.mirrorY, key.tint, bands}));
                    }
                decoded = {}; // the file's pixels go as soon as its sizes are made
                w.made.set_value(std::move(made));
            }
        });
}

void SdlRenderer::AdoptEarly() {
    for (auto& [sprite, future] : early_.made_) {
        if (!future.valid()) continue;
        EarlyDecodes::Made made = future.get();
        Job job;
        job.sprite = sprite;
        job.urgent = true;
        job.keys = std::move(made.keys);
        job.images = std::move(made.images);
        job.solid = made.solid;
        job.error = std::move(made.error);
        Adopt(job);
        early_.pictures_.erase(sprite);
    }
    early_.made_.clear();
}

void SdlRenderer::Run(Job& job) const {
    auto shared = [&](const Key& key) {
        // Large pictures a frame waits for are shared out to more threads.
        return job.urgent && std::size_t(key.width) * key.height >= kLargePicture;
    };
    if (!job.decoded && !job.source) {
        auto file = ResolveAssetPath(data_.root, job.sprite->file);
        job.read = true;
        if (!file) {
            job.error = "the file name leaves the data folder";
            return;
        }
        if (!job.keepSource && std::none_of(job.keys.begin(), job.keys.end(), shared)) {
            // Made while the file is read: the whole picture is never held.
            std::vector<ResampleTarget> targets;
            for (std::size_t i = 0; i < job.keys.size(); ++i) {
                const Key& key = job.keys[i];
                targets.push_back({key.width,
                                   key.height,
                                   {key.mirrorX, key.mirrorY, key.tint},
                                   i < job.into.size() ? job.into[i] : nullptr});
            }
            job.error = LoadResampled(*file, targets, job.images, job.solid);
            return;
        }
        job.decoded.emplace();
        job.error = LoadImageFile(*file, *job.decoded);
        if (job.error) return;
    }
    const RgbaImage* source = job.source ? job.source : &*job.decoded;
    if ((job.solid = OneColour(*source))) return; // filled in, never resampled
    for (std::size_t i = 0; i < job.keys.size(); ++i) {
        const Key& key = job.keys[i];
        ResampleOptions options{key.mirrorX, key.mirrorY, key.tint, shared(key) ? kMaxThreads : 1};
        if (i < job.into.size() && job.into[i]) {
            ResampleInto(*source, key.width, key.height, options, job.into[i]);
            job.images.push_back(RgbaImage{key.width, key.height, {}});
        } else {
            job.images.push_back(Resample(*source, key.width, key.height, options));
        }
    }
    // Dropped here, at once: a finished prefetch may wait a while for the main thread.
    if (!job.keepSource || (job.decoded && job.decoded->Bytes() > kKeepSourceBytes))
        job.decoded.reset();
}

SDL_Texture* SdlRenderer::MakeTexture(const RgbaImage& image) {
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, image.width, image.height);
    if (!texture) return nullptr;
    SDL_UpdateTexture(texture, nullptr, image.pixels.data(), image.width * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return texture;
}

void SdlRenderer::LendTextures(Job& job) {
    for (const Key& key : job.keys) {
        SDL_Texture* texture =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              key.width, key.height);
        void* pixels = nullptr;
        int pitch = 0;
        if (texture &&
            (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0 || pitch != key.width * 4)) {
            if (pixels) SDL_UnlockTexture(texture);
            SDL_DestroyTexture(texture);
            texture = nullptr;
        }
        job.lent.push_back(texture);
        job.into.push_back(texture ? static_cast<std::uint32_t*>(pixels) : nullptr);
    }
}

void SdlRenderer::ReturnLent(Job& job) {
    for (std::size_t i = 0; i < job.lent.size(); ++i)
        if (job.lent[i]) {
            SDL_UnlockTexture(job.lent[i]);
            SDL_DestroyTexture(job.lent[i]);
            job.lent[i] = nullptr;
        }
}

void SdlRenderer::Adopt(Job& job) {
    if (job.error) {
        ReturnLent(job);
        if (failed_.emplace(job.sprite, *job.error).second)
            log_.Error("Cannot load the picture of sprite \"" + job.sprite->name + "\" (" +
                       job.sprite->file + "): " + *job.error);
        return;
    }
    if (job.read) ++read_;
    if (job.solid) {
        ReturnLent(job);
        solid_[job.sprite] = *job.solid;
        return;
    }
    if (job.decoded && job.keepSource) {
        // The one source kept: the picture animating now.
        sources_.clear();
        sources_[job.sprite] = Source{std::move(*job.decoded), frame_};
    }
    for (std::size_t i = 0; i < job.keys.size() && i < job.images.size(); ++i) {
        if (scaled_.count(job.keys[i])) continue; // its lent texture goes back below
        SDL_Texture* lent = i < job.lent.size() ? std::exchange(job.lent[i], nullptr) : nullptr;
        Texture t;
        const std::uint32_t* pixels = lent                           ? job.into[i]
                                      : job.images[i].pixels.empty() ? nullptr
                                                                     : job.images[i].pixels.data();
        t.opaque = pixels && std::all_of(pixels,
                                         pixels + std::size_t(job.images[i].width) *
                                                      std::size_t(job.images[i].height),
                                         [](std::uint32_t p) { return (p >> 24) == 0xFF; });
        if (lent) {
            SDL_UnlockTexture(lent);
            SDL_SetTextureBlendMode(lent, SDL_BLENDMODE_BLEND);
            t.texture = lent;
        } else {
            t.texture = MakeTexture(job.images[i]);
            // Freed at once: the prefetched pictures of a whole scene may be adopted together.
            std::vector<std::uint32_t>().swap(job.images[i].pixels);
        }
        if (!t.texture) continue;
        t.width = job.images[i].width;
        t.height = job.images[i].height;
        t.bytes = std::size_t(t.width) * t.height * 4;
        // A prefetched picture has not been drawn: one made for a size the screen had before
        // (a window made huge and small again) must not pass for one the last frame showed.
        t.lastUsed = job.urgent || frame_ == 0 ? frame_ : frame_ - 1;
        scaled_.emplace(job.keys[i], t);
        ++made_;
    }
    ReturnLent(job); // any the job made no picture for, or one made already
}

void SdlRenderer::TakePrefetched() {
    AdoptPrefetched();
}

void SdlRenderer::AdoptPrefetched() {
    std::vector<Job> finished;
    {
        std::lock_guard lock(mutex_);
        finished.swap(finished_);
    }
    for (Job& job : finished)
        Adopt(job);
}

std::optional<SdlRenderer::Key> SdlRenderer::StandInFor(const Key& key) const {
    std::optional<Key> best;
    auto first = scaled_.lower_bound(Key{key.sprite, 0, 0, false, false, 0});
    for (auto it = first; it != scaled_.end() && it->first.sprite == key.sprite; ++it) {
        const Key& k = it->first;
        if (k.mirrorX != key.mirrorX || k.mirrorY != key.mirrorY || k.tint != key.tint ||
            k.width < key.width || k.height < key.height)
            continue;
        if (!best || std::int64_t(k.width) * k.height < std::int64_t(best->width) * best->height)
            best = k;
    }
    return best;
}

void SdlRenderer::MakeMissing(const DrawList& list) {
    AdoptPrefetched();
    // Made at the sizes the window was to show them; a size the first frame shows otherwise
    // (the window came up at another size) is made below, from the decoded file or the file.
    AdoptEarly();
    std::map<const Sprite*, Job> jobs;
    std::vector<Key> standingIn; // sorted at the end; what this frame draws from a larger size
    standIns_.clear();
    pictures_.assign(list.items.size(), {});
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        const DrawItem& item = list.items[i];
        if (item.kind != DrawKind::Sprite) continue;
        auto key = KeyOf(item, ShowableSize(list));
        pictures_[i].key = key;
        if (!key) continue;
        if (auto made = scaled_.find(*key); made != scaled_.end()) {
            made->second.lastUsed = frame_; // drawn in this frame: not a spare
            pictures_[i].made = &made->second;
            continue;
        }
        if (failed_.count(key->sprite) || solid_.count(key->sprite)) continue;
        // A size the last frame did not ask for is passing by (a zoom, a turn): a larger one
        // already made is drawn scaled down instead. One asked for twice in a row holds, and is
        // made, so the picture at rest is the resampled one.
        if (scaleWhileResizing && !std::binary_search(stoodIn_.begin(), stoodIn_.end(), *key)) {
            if (auto standIn = StandInFor(*key)) {
                standIns_[*key] = *standIn;
                scaled_.at(*standIn).lastUsed = frame_;
                standingIn.push_back(*key);
                continue;
            }
        }
        Job& job = jobs[key->sprite];
        job.sprite = key->sprite;
        job.urgent = true;
        // Drawn small at another size already: it is changing size, and asks again soon.
        auto other = scaled_.lower_bound(Key{key->sprite, 0, 0, false, false, 0});
        if (other != scaled_.end() && other->first.sprite == key->sprite &&
            other->second.bytes <= kKeepSourceBytes)
            job.keepSource = true;
        if (std::find(job.keys.begin(), job.keys.end(), *key) == job.keys.end())
            job.keys.push_back(*key);
    }
    std::sort(standingIn.begin(), standingIn.end());
    stoodIn_ = std::move(standingIn);
    if (jobs.empty()) return;
    // One picture changing size (a tile turning) keeps its file; several at once (a zoom) would
    // hold them all while they are made, and read their files as they come instead.
    if (std::count_if(jobs.begin(), jobs.end(), [](auto& j) { return j.second.keepSource; }) > 1)
        for (auto& [sprite, job] : jobs)
            job.keepSource = false;
    // A picture growing through sizes: the last frame's size goes before the new one is made.
    DropSpareSizes();
    {
        // What this frame makes itself need not be made again in the background.
        std::lock_guard lock(mutex_);
        for (Job& queued : queued_) {
            auto it = jobs.find(queued.sprite);
            if (it == jobs.end()) continue;
            std::erase_if(queued.keys, [&](const Key& k) {
                return std::find(it->second.keys.begin(), it->second.keys.end(), k) !=
                       it->second.keys.end();
            });
        }
    }
    std::vector<Job*> work;
    for (auto& [sprite, job] : jobs) {
        if (auto kept = sources_.find(sprite); kept != sources_.end()) {
            kept->second.lastUsed = frame_;
            job.source = &kept->second.image;
        } else if (auto early = early_.pictures_.find(sprite);
                   early != early_.pictures_.end() && early->second.valid()) {
            EarlyDecodes::Decoded decoded = early->second.get();
            if (decoded.error) {
                job.error = decoded.error;
                Adopt(job);
                continue;
            }
            job.decoded = std::move(decoded.image);
        }
        if (lendTextures_) LendTextures(job);
        work.push_back(&job);
    }
    int threads = std::min<int>(
        {kMaxThreads, int(work.size()), int(std::max(1u, std::thread::hardware_concurrency()))});
    if (threads <= 1) {
        for (Job* job : work)
            Run(*job);
    } else {
        std::atomic<std::size_t> next{0};
        auto loop = [&] {
            for (std::size_t i; (i = next.fetch_add(1)) < work.size();)
                Run(*work[i]);
        };
        std::vector<std::jthread> pool;
        for (int i = 1; i < threads; ++i)
            pool.emplace_back([&] {
                SdlThreadState sdl; // not on the main thread, whose SDL state must stay
                loop();
            });
        loop();
        pool.clear(); // joins
    }
    for (Job* job : work)
        Adopt(*job);
    early_ = {}; // what the first frame did not show is decoded again when it shows
    for (ItemPicture& picture : pictures_)
        if (picture.key && !picture.made)
            if (auto made = scaled_.find(*picture.key); made != scaled_.end()) {
                made->second.lastUsed = frame_;
                picture.made = &made->second;
            }
}

void SdlRenderer::Prefetch(const DrawList& list) {
    std::map<const Sprite*, Job> jobs;
    wanted_.clear();
    for (const DrawItem& item : list.items) {
        if (item.kind != DrawKind::Sprite) continue;
        auto key = KeyOf(item, ShowableSize(list));
        if (key) wanted_.push_back(*key);
        if (!key || scaled_.count(*key) || failed_.count(key->sprite) || solid_.count(key->sprite))
            continue;
        Job& job = jobs[key->sprite];
        job.sprite = key->sprite;
        if (std::find(job.keys.begin(), job.keys.end(), *key) == job.keys.end())
            job.keys.push_back(*key);
    }
    std::sort(wanted_.begin(), wanted_.end());
    {
        // What an earlier list asked for and is not made yet is not wanted any more (the window
        // changed size): those jobs go, and one already running is thrown away when it ends.
        std::lock_guard lock(mutex_);
        ++prefetchList_;
        queued_.clear();
        if (jobs.empty()) return;
        for (auto& [sprite, job] : jobs) {
            job.list = prefetchList_;
            queued_.push_back(std::move(job));
        }
        if (!worker_.joinable())
            worker_ = std::thread([this] {
                SdlThreadState sdl;
                PrefetchLoop();
            });
    }
    wake_.notify_one();
}

void SdlRenderer::PrefetchLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
        if (stopping_) return;
        Job job = std::move(queued_.front());
        queued_.pop_front();
        if (job.keys.empty()) continue;
        working_ = true;
        lock.unlock();
        Run(job);
        lock.lock();
        if (job.list == prefetchList_)
            finished_.push_back(std::move(job));
        else
            job = {}; // its pictures are freed here, not held until a frame takes them
        working_ = false;
        done_.notify_all();
    }
}

void SdlRenderer::FinishPrefetch() {
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return stopping_ || (queued_.empty() && !working_); });
    }
    AdoptPrefetched();
}

const SdlRenderer::Texture* SdlRenderer::Find(const Key& key) {
    auto it = scaled_.find(key);
    if (it == scaled_.end()) return nullptr;
    it->second.lastUsed = frame_;
    return &it->second;
}

const SdlRenderer::Texture* SdlRenderer::GlyphTexture(char32_t codepoint, int pixelSize, bool bold,
                                                      std::uint32_t rgb) {
    pixelSize = std::clamp(pixelSize, 1, 2047);
    std::uint64_t key = std::uint64_t(codepoint) << 36 | std::uint64_t(rgb & 0xFFFFFF) << 12 |
                        std::uint64_t(pixelSize) << 1 | (bold ? 1 : 0);
    auto it = glyphs_.find(key);
    if (it == glyphs_.end()) {
        Texture t;
        TtfFonts::Glyph glyph = fonts_.Render(codepoint, pixelSize, bold);
        if (glyph.surface) {
            SDL_Surface* argb =
                SDL_ConvertSurfaceFormat(glyph.surface, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(glyph.surface);
            if (argb) {
                // The colour is baked in, like a sprite's tint: the glyph is coverage only.
                for (int y = 0; y < argb->h; ++y) {
                    auto* row = reinterpret_cast<std::uint32_t*>(
                        static_cast<std::uint8_t*>(argb->pixels) + std::size_t(y) * argb->pitch);
                    for (int x = 0; x < argb->w; ++x)
                        row[x] = (row[x] & 0xFF000000u) | rgb;
                }
                t.texture = SDL_CreateTextureFromSurface(renderer_, argb);
                t.width = argb->w;
                t.height = argb->h;
                t.bytes = std::size_t(argb->w) * argb->h * 4;
                SDL_FreeSurface(argb);
                if (t.texture) SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
            }
        }
        t.penX = glyph.penX;
        t.ascent = glyph.ascent;
        it = glyphs_.emplace(key, t).first;
    }
    it->second.lastUsed = frame_;
    return &it->second;
}

void SdlRenderer::Draw(const DrawList& list) {
    ++frame_;
    const std::size_t madeBefore = made_, glyphsBefore = glyphs_.size();
    MakeMissing(list);
    // Reused from frame to frame: a list's worth of items is not allocated again each frame.
    std::vector<ShownItem>& next = next_;
    next.clear();
    next.reserve(list.items.size());
    for (std::size_t i = 0; i < list.items.size(); ++i)
        next.push_back(ShownOf(list, i));

    SDL_Rect view{int(std::lround(list.target.origin.x)), int(std::lround(list.target.origin.y)),
                  int(std::lround(list.target.size.x)), int(std::lround(list.target.size.y))};
    bool all = !drawChangesOnly || shown_.empty() || !(shownTarget_ == list.target) ||
               !(shownClear_ == list.clearColor) || !(shownLetterbox_ == letterbox);
    painted_.clear();
    if (!all) {
        for (PixelRect r : ChangedAreas(shown_, next)) {
            // Within the view: the bars beside it stay as the full draw left them.
            int x0 = std::max(r.x, view.x), y0 = std::max(r.y, view.y);
            int x1 = std::min(r.x + r.w, view.x + view.w),
                y1 = std::min(r.y + r.h, view.y + view.h);
            if (x1 > x0 && y1 > y0) painted_.push_back({x0, y0, x1 - x0, y1 - y0});
        }
        // Past about half the view, one pass over the box around them all costs less than
        // many clipped ones (the board while its tiles glide).
        long long area = 0;
        for (const PixelRect& r : painted_)
            area += (long long)r.w * r.h;
        if (painted_.size() > 1 && area * 2 > (long long)view.w * view.h) {
            PixelRect box = painted_.front();
            for (const PixelRect& r : painted_) {
                int x1 = std::max(box.x + box.w, r.x + r.w),
                    y1 = std::max(box.y + box.h, r.y + r.h);
                box.x = std::min(box.x, r.x);
                box.y = std::min(box.y, r.y);
                box.w = x1 - box.x;
                box.h = y1 - box.y;
            }
            painted_.assign(1, box);
        }
    }
    // The pictures drawn over one colour, made over it beforehand: copied, not blended.
    flatOf_.assign(list.items.size(), nullptr);
    if (outputFormat_ != 0)
        for (std::size_t i = 0; i < list.items.size(); ++i) {
            if (!all && std::none_of(painted_.begin(), painted_.end(), [&](const PixelRect& r) {
                    return next[i].bounds.Overlaps(r);
                }))
                continue;
            auto under = UnderItem(list, i);
            if (!under) continue;
            flatOf_[i] = Flattened(*pictures_[i].key, *pictures_[i].made, *under);
        }
    SDL_Color background = ToSdl(list.clearColor);
    if (all) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        // The bars beside the view, then the view: each pixel filled once.
        SDL_Color bars = ToSdl(letterbox);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, bars.r, bars.g, bars.b, 255);
        int right = view.x + view.w, bottom = view.y + view.h;
        SDL_Rect sides[4] = {{0, 0, w, view.y},
                             {0, bottom, w, h - bottom},
                             {0, view.y, view.x, view.h},
                             {right, view.y, w - right, view.h}};
        for (SDL_Rect& side : sides)
            if (side.w > 0 && side.h > 0) SDL_RenderFillRect(renderer_, &side);
        SDL_SetRenderDrawColor(renderer_, background.r, background.g, background.b, 255);
        SDL_RenderFillRect(renderer_, &view);
        SDL_RenderSetClipRect(renderer_, &view);
        for (std::size_t i = 0; i < list.items.size(); ++i)
            next[i].again = DrawItemNow(list, i);
        painted_.assign(1, PixelRect{0, 0, w, h});
    } else {
        // Each changed area from scratch: the background, then every item that reaches into
        // it, in the list's order, clipped to it. An item drawn again keeps its stand-in mark.
        for (std::size_t i = 0; i < list.items.size(); ++i)
            next[i].again = false;
        for (const PixelRect& r : painted_) {
            SDL_Rect clip{r.x, r.y, r.w, r.h};
            SDL_RenderSetClipRect(renderer_, &clip);
            FillUncovered(list, r, background);
            for (std::size_t i = 0; i < list.items.size(); ++i) {
                if (!next[i].bounds.Overlaps(r)) continue;
                if (DrawItemNow(list, i)) next[i].again = true;
            }
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    paintedAll_ = all;
    std::swap(shown_, next_);
    shownTarget_ = list.target;
    shownClear_ = list.clearColor;
    shownLetterbox_ = letterbox;
    // The cache changes only when pictures are made; otherwise a look now and then finds
    // what has gone stale. A decoded file is let go on time, as it may be large.
    std::erase_if(sources_, [&](const auto& source) {
        return source.second.lastUsed + kSourceFrames < frame_;
    });
    if (made_ != madeBefore || glyphs_.size() != glyphsBefore || frame_ % kEvictEvery == 0) Evict();
}

bool SdlRenderer::DrawItemNow(const DrawList& list, std::size_t index) {
    const DrawItem& item = list.items[index];
    switch (item.kind) {
    case DrawKind::Sprite:
        return DrawSprite(list, index);
    case DrawKind::Rect:
        DrawRect(item);
        break;
    case DrawKind::Glyph:
        DrawGlyph(list, item);
        break;
    }
    return false;
}

ShownItem SdlRenderer::ShownOf(const DrawList& list, std::size_t index) {
    const DrawItem& item = list.items[index];
    if (item.kind != DrawKind::Glyph) {
        // Where only what changed is painted, a move by less than a pixel that draws the same
        // pixels (the time bar shrinking) paints nothing.
        if (drawChangesOnly)
            if (auto look = PixelLook(list, index)) return {*look, ItemBounds(item)};
        return ShowItem(list, item);
    }
    // A glyph's ink may reach past its layout box: the box of its texture as drawn.
    auto place = PlaceGlyph(list, item);
    if (!place) return {ShowItem(list, item).look, {}};
    ShownItem shown;
    if (place->upright) {
        shown.bounds = place->rect;
        if (!drawChangesOnly) {
            shown.look = ShowItem(list, item).look;
        } else {
            // Its pixels: the glyph's texture, where it is copied and how transparent.
            const DrawText& run = list.texts[item.text];
            std::uint64_t h = 14695981039346656037ull;
            auto mix = [&h](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
            SDL_Color color = ToSdl(item.color);
            mix(std::uint64_t(item.kind));
            mix(item.codepoint);
            mix(std::uint64_t(std::max(1, int(std::lround(run.fontPixels)))));
            mix(run.bold);
            mix(std::uint64_t(color.r) << 24 | std::uint64_t(color.g) << 16 |
                std::uint64_t(color.b) << 8 | color.a);
            mix(std::uint64_t(std::uint32_t(place->rect.x)) << 32 | std::uint32_t(place->rect.y));
            mix(std::uint64_t(std::uint32_t(place->rect.w)) << 32 | std::uint32_t(place->rect.h));
            shown.look = h;
        }
        return shown;
    }
    DrawItem quad = item;
    quad.corners = place->quad;
    return {ShowItem(list, item).look, ItemBounds(quad)};
}

bool SdlRenderer::DrawSprite(const DrawList& list, std::size_t index) {
    const DrawItem& item = list.items[index];
    SDL_Color color = ToSdl(item.color);
    const std::optional<Key>& key = pictures_[index].key;
    if (color.a == 0 || !key) return false;
    if (auto solid = solid_.find(key->sprite); solid != solid_.end()) {
        // The picture's colour times the item's, as the resampled picture would have been.
        auto channel = [&](int shift) { return float((solid->second >> shift) & 0xFF) / 255; };
        DrawItem fill = item;
        fill.color = {item.color.r * channel(16), item.color.g * channel(8),
                      item.color.b * channel(0), item.color.a * channel(24)};
        DrawRect(fill);
        return false;
    }
    const Texture* t = pictures_[index].made;
    bool stoodIn = false;
    if (!t) {
        auto standIn = standIns_.find(*key);
        if (standIn == standIns_.end()) return false; // its picture failed to load
        t = Find(standIn->second);
        if (!t) return false;
        stoodIn = true;
    } else if (index < flatOf_.size() && flatOf_[index]) {
        t = flatOf_[index]; // the same size, opaque
    }
    const DrawCorners& c = item.corners;
    // A picture without transparency drawn whole is copied, not blended pixel by pixel.
    SDL_SetTextureBlendMode(t->texture, t->opaque && color.a == 255 && AxisAligned(c)
                                            ? SDL_BLENDMODE_NONE
                                            : SDL_BLENDMODE_BLEND);
    if (!AxisAligned(c)) {
        DrawQuad(renderer_, t->texture, c, item.uv, SDL_Color{255, 255, 255, color.a});
        return stoodIn;
    }
    int left = int(std::lround(std::min(c[0].x, c[1].x)));
    int right = int(std::lround(std::max(c[0].x, c[1].x)));
    int top = int(std::lround(std::min(c[0].y, c[3].y)));
    int bottom = int(std::lround(std::max(c[0].y, c[3].y)));
    if (right <= left || bottom <= top) return stoodIn;
    SDL_Rect dst{left, top, right - left, bottom - top};
    SDL_SetTextureAlphaMod(t->texture, color.a);
    if (auto drawn = DrawnSize(item); t->width != drawn->first || t->height != drawn->second) {
        // A larger size standing in, or a picture larger than the screen made at the size the
        // screen can show: the shown part of it, scaled to the screen.
        float u0 = item.uv[0].x, u1 = item.uv[1].x, v0 = item.uv[3].y, v1 = item.uv[0].y;
        if (key->mirrorX) std::tie(u0, u1) = std::pair(1 - u1, 1 - u0);
        if (key->mirrorY) std::tie(v0, v1) = std::pair(1 - v1, 1 - v0);
        if (key->width < drawn->first || key->height < drawn->second) {
            // Larger than the screen: only the part inside the view is drawn, with its texture
            // coordinates in floats (a texel may cover hundreds of pixels, and SDL's scaling
            // cannot reach that far outside the screen).
            const Vec2 from = list.target.origin, to = list.target.origin + list.target.size;
            const float l = std::min(c[0].x, c[1].x), r = std::max(c[0].x, c[1].x);
            const float t0 = std::min(c[0].y, c[3].y), t1 = std::max(c[0].y, c[3].y);
            float x0 = std::max(l, from.x), x1 = std::min(r, to.x);
            float y0 = std::max(t0, from.y), y1 = std::min(t1, to.y);
            if (x1 <= x0 || y1 <= y0) return stoodIn;
            auto along = [](float at, float a, float b, float ua, float ub) {
                return ua + (ub - ua) * (at - a) / (b - a);
            };
            float a0 = along(x0, l, r, u0, u1), a1 = along(x1, l, r, u0, u1);
            float b0 = along(y0, t0, t1, v0, v1), b1 = along(y1, t0, t1, v0, v1);
            SDL_SetTextureScaleMode(t->texture, SDL_ScaleModeLinear);
            DrawQuad(renderer_, t->texture,
                     {Vec2{x0, y1}, Vec2{x1, y1}, Vec2{x1, y0}, Vec2{x0, y0}},
                     {Vec2{a0, b1}, Vec2{a1, b1}, Vec2{a1, b0}, Vec2{a0, b0}},
                     SDL_Color{255, 255, 255, color.a});
            SDL_SetTextureScaleMode(t->texture, SDL_ScaleModeNearest);
            return stoodIn;
        }
        SDL_Rect src{int(std::lround(u0 * float(t->width))),
                     int(std::lround(v0 * float(t->height))), 0, 0};
        src.w = std::max(1, int(std::lround(u1 * float(t->width))) - src.x);
        src.h = std::max(1, int(std::lround(v1 * float(t->height))) - src.y);
        // Smoothed: scaling down by nearest pixels shows jagged edges while the camera zooms.
        SDL_SetTextureScaleMode(t->texture, SDL_ScaleModeLinear);
        SDL_RenderCopy(renderer_, t->texture, &src, &dst);
        SDL_SetTextureScaleMode(t->texture, SDL_ScaleModeNearest);
        return stoodIn;
    }
    // The shown part of the picture; a mirrored picture shows it from the other side.
    int srcX = int(std::lround(item.uv[0].x * float(t->width)));
    if (key->mirrorX) srcX = t->width - srcX - dst.w;
    int srcY = int(std::lround(item.uv[3].y * float(t->height)));
    if (key->mirrorY) srcY = t->height - srcY - dst.h;
    SDL_Rect src{std::clamp(srcX, 0, t->width - 1), std::clamp(srcY, 0, t->height - 1), 0, 0};
    src.w = std::min(dst.w, t->width - src.x);
    src.h = std::min(dst.h, t->height - src.y);
    dst.w = src.w;
    dst.h = src.h;
    SDL_RenderCopy(renderer_, t->texture, &src, &dst);
    return stoodIn;
}

void SdlRenderer::DrawRect(const DrawItem& item) {
    SDL_Color color = ToSdl(item.color);
    if (color.a == 0) return;
    const DrawCorners& c = item.corners;
    if (AxisAligned(c)) {
        int left = int(std::lround(std::min(c[0].x, c[1].x)));
        int right = int(std::lround(std::max(c[0].x, c[1].x)));
        int top = int(std::lround(std::min(c[0].y, c[3].y)));
        int bottom = int(std::lround(std::max(c[0].y, c[3].y)));
        SDL_Rect rect{left, top, right - left, bottom - top};
        SDL_SetRenderDrawBlendMode(renderer_,
                                   color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
        SDL_RenderFillRect(renderer_, &rect);
        return;
    }
    DrawQuad(renderer_, nullptr, c, {}, color);
}

std::optional<SdlRenderer::PixelRect> SdlRenderer::OpaqueCover(const DrawList& list,
                                                               std::size_t index) {
    const DrawItem& item = list.items[index];
    const DrawCorners& c = item.corners;
    if (item.kind == DrawKind::Glyph || !AxisAligned(c) || ToSdl(item.color).a != 255)
        return std::nullopt;
    int left = int(std::lround(std::min(c[0].x, c[1].x)));
    int right = int(std::lround(std::max(c[0].x, c[1].x)));
    int top = int(std::lround(std::min(c[0].y, c[3].y)));
    int bottom = int(std::lround(std::max(c[0].y, c[3].y)));
    if (right <= left || bottom <= top) return std::nullopt;
    PixelRect dst{left, top, right - left, bottom - top};
    if (item.kind == DrawKind::Rect) return dst;
    const std::optional<Key>& key = pictures_[index].key;
    if (!key) return std::nullopt;
    if (auto solid = solid_.find(key->sprite); solid != solid_.end()) {
        // Filled in as DrawSprite does: opaque when the picture's colour is.
        float alpha = item.color.a * float((solid->second >> 24) & 0xFF) / 255;
        if (ToSdl({0, 0, 0, alpha}).a != 255) return std::nullopt;
        return dst;
    }
    const Texture* t = pictures_[index].made;
    if (!t) return std::nullopt; // a stand-in, scaled
    if (index < flatOf_.size() && flatOf_[index]) t = flatOf_[index];
    auto drawn = DrawnSize(item);
    if (!t->opaque || t->width != drawn->first || t->height != drawn->second) return std::nullopt;
    // Copied as DrawSprite copies it: the shown part, cut to the picture.
    int srcX = int(std::lround(item.uv[0].x * float(t->width)));
    if (key->mirrorX) srcX = t->width - srcX - dst.w;
    int srcY = int(std::lround(item.uv[3].y * float(t->height)));
    if (key->mirrorY) srcY = t->height - srcY - dst.h;
    dst.w = std::min(dst.w, t->width - std::clamp(srcX, 0, t->width - 1));
    dst.h = std::min(dst.h, t->height - std::clamp(srcY, 0, t->height - 1));
    return dst;
}

void SdlRenderer::FillUncovered(const DrawList& list, const PixelRect& area, SDL_Color background) {
    // While the board's tiles glide, its whole area is painted again, and most of it lies
    // under the tiles' opaque copies: filling it first would write it twice.
    covers_.clear();
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        if (!next_[i].bounds.Overlaps(area)) continue;
        auto cover = OpaqueCover(list, i);
        if (!cover) continue;
        int x0 = std::max(cover->x, area.x), y0 = std::max(cover->y, area.y);
        int x1 = std::min(cover->x + cover->w, area.x + area.w);
        int y1 = std::min(cover->y + cover->h, area.y + area.h);
        if (x1 > x0 && y1 > y0) covers_.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    fills_.clear();
    edges_.assign({area.y, area.y + area.h});
    for (const PixelRect& c : covers_) {
        edges_.push_back(c.y);
        edges_.push_back(c.y + c.h);
    }
    std::sort(edges_.begin(), edges_.end());
    edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());
    // Band by band, the spans between the covers that cross the whole band.
    for (std::size_t e = 0; e + 1 < edges_.size(); ++e) {
        const int y0 = edges_[e], y1 = edges_[e + 1];
        spans_.clear();
        for (const PixelRect& c : covers_)
            if (c.y <= y0 && c.y + c.h >= y1) spans_.push_back({c.x, c.x + c.w});
        std::sort(spans_.begin(), spans_.end());
        int x = area.x;
        for (auto [from, to] : spans_) {
            if (from > x) fills_.push_back({x, y0, from - x, y1 - y0});
            x = std::max(x, to);
        }
        if (x < area.x + area.w) fills_.push_back({x, y0, area.x + area.w - x, y1 - y0});
    }
    if (fills_.empty()) return;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, background.r, background.g, background.b, 255);
    SDL_RenderFillRects(renderer_, fills_.data(), int(fills_.size()));
}

std::optional<SdlRenderer::GlyphPlace> SdlRenderer::PlaceGlyph(const DrawList& list,
                                                               const DrawItem& item) {
    const DrawText& run = list.texts[item.text];
    int pixelSize = std::max(1, int(std::lround(run.fontPixels)));
    SDL_Color color = ToSdl(item.color);
    if (color.a == 0) return std::nullopt;
    const Texture* t =
        GlyphTexture(item.codepoint, pixelSize, run.bold,
                     std::uint32_t(color.r) << 16 | std::uint32_t(color.g) << 8 | color.b);
    if (!t->texture) return std::nullopt;

    // The layout box in output pixels: x along the advance, y up from the box's bottom, where
    // the baseline sits one descent above it.
    const DrawCorners& c = item.corners;
    float advance = fonts_.Advance(item.codepoint, run.fontPixels, run.bold);
    float descent = fonts_.Descent(run.fontPixels);
    float boxHeight = fonts_.Ascent(run.fontPixels) + descent;
    if (advance <= 0 || boxHeight <= 0) return std::nullopt;
    Vec2 ex = (c[1] - c[0]) * (1 / advance), ey = (c[3] - c[0]) * (1 / boxHeight);
    float k = run.fontPixels / float(pixelSize);
    float left = -float(t->penX) * k, right = float(t->width - t->penX) * k;
    float top = descent + float(t->ascent) * k, bottom = top - float(t->height) * k;

    GlyphPlace place;
    place.texture = t;
    if (Near(ex.x, 1, 1e-3f) && Near(ex.y, 0, 1e-3f) && Near(ey.x, 0, 1e-3f) &&
        Near(ey.y, -1, 1e-3f)) {
        place.rect = {int(std::lround(c[0].x + left)), int(std::lround(c[0].y - top)), t->width,
                      t->height};
        return place;
    }
    auto at = [&](float x, float y) { return c[0] + ex * x + ey * y; };
    place.upright = false;
    place.quad = {at(left, bottom), at(right, bottom), at(right, top), at(left, top)};
    return place;
}

void SdlRenderer::DrawGlyph(const DrawList& list, const DrawItem& item) {
    auto place = PlaceGlyph(list, item);
    if (!place) return;
    SDL_Texture* texture = place->texture->texture;
    SDL_SetTextureAlphaMod(texture, ToSdl(item.color).a);
    if (place->upright) {
        SDL_Rect dst{place->rect.x, place->rect.y, place->rect.w, place->rect.h};
        SDL_RenderCopy(renderer_, texture, nullptr, &dst);
        return;
    }
    DrawQuad(renderer_, texture, place->quad, {Vec2{0, 1}, Vec2{1, 1}, Vec2{1, 0}, Vec2{0, 0}},
             SDL_Color{255, 255, 255, ToSdl(item.color).a});
}

namespace {

/// An upright rectangle's corners rounded to pixels, as they are filled or copied into.
SDL_Rect Rounded(const DrawCorners& c) {
    int left = int(std::lround(std::min(c[0].x, c[1].x)));
    int right = int(std::lround(std::max(c[0].x, c[1].x)));
    int top = int(std::lround(std::min(c[0].y, c[3].y)));
    int bottom = int(std::lround(std::max(c[0].y, c[3].y)));
    return {left, top, right - left, bottom - top};
}

bool Contains(const SDL_Rect& outer, const SDL_Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

std::uint32_t Rgb(SDL_Color c) {
    return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
}

} // namespace

std::optional<std::uint32_t> SdlRenderer::UnderItem(const DrawList& list, std::size_t index) const {
    const DrawItem& item = list.items[index];
    if (item.kind != DrawKind::Sprite || ToSdl(item.color).a != 255 || !AxisAligned(item.corners))
        return std::nullopt;
    const std::optional<Key>& key = pictures_[index].key;
    if (!key || solid_.count(key->sprite)) return std::nullopt;
    const Texture* made = pictures_[index].made;
    auto drawn = DrawnSize(item);
    if (!made || made->opaque || made->width != drawn->first || made->height != drawn->second)
        return std::nullopt;
    // Small pictures only (tiles): they are drawn again and again as they glide, and a copy of
    // a large one would cost more memory than its blending costs time.
    if (double(made->width) * made->height * kFlattenShare >
        double(list.target.size.x) * double(list.target.size.y))
        return std::nullopt;
    const SDL_Rect place = Rounded(item.corners);
    const PixelArea& box = next_[index].bounds;
    // The topmost item beneath that reaches into it must be an opaque fill covering it.
    for (std::size_t j = index; j-- > 0;) {
        const PixelArea& other = next_[j].bounds;
        if (other.Empty() || !other.Overlaps(box)) continue;
        const DrawItem& below = list.items[j];
        if (!AxisAligned(below.corners)) return std::nullopt;
        SDL_Color fill = ToSdl(below.color);
        if (below.kind == DrawKind::Sprite) {
            const std::optional<Key>& belowKey = pictures_[j].key;
            auto solid = belowKey ? solid_.find(belowKey->sprite) : solid_.end();
            if (solid == solid_.end()) return std::nullopt;
            // As DrawSprite fills it.
            auto channel = [&](int shift) { return float((solid->second >> shift) & 0xFF) / 255; };
            fill = ToSdl({below.color.r * channel(16), below.color.g * channel(8),
                          below.color.b * channel(0), below.color.a * channel(24)});
        } else if (below.kind != DrawKind::Rect) {
            return std::nullopt;
        }
        if (fill.a != 255 || !Contains(Rounded(below.corners), place)) return std::nullopt;
        return Rgb(fill);
    }
    return Rgb(ToSdl(list.clearColor));
}

const SdlRenderer::Texture* SdlRenderer::Flattened(const Key& key, const Texture& picture,
                                                   std::uint32_t under) {
    auto id = std::pair(key, under);
    if (auto it = flat_.find(id); it != flat_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    // Made by the renderer itself, with the blend drawing would have used, into a picture of
    // the output's format: copying it gives the very pixels blending would have.
    SDL_Texture* texture = SDL_CreateTexture(renderer_, outputFormat_, SDL_TEXTUREACCESS_TARGET,
                                             picture.width, picture.height);
    if (!texture) return nullptr;
    SDL_Texture* before = SDL_GetRenderTarget(renderer_);
    if (SDL_SetRenderTarget(renderer_, texture) != 0) {
        SDL_DestroyTexture(texture);
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, Uint8(under >> 16), Uint8(under >> 8), Uint8(under), 255);
    SDL_RenderFillRect(renderer_, nullptr);
    SDL_SetTextureBlendMode(picture.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(picture.texture, 255);
    SDL_RenderCopy(renderer_, picture.texture, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, before);
    Texture t;
    t.texture = texture;
    t.width = picture.width;
    t.height = picture.height;
    t.opaque = true;
    t.bytes = std::size_t(t.width) * t.height * 4;
    t.lastUsed = frame_;
    return &flat_.emplace(id, t).first->second;
}

std::optional<std::uint64_t> SdlRenderer::PixelLook(const DrawList& list, std::size_t index) const {
    const DrawItem& item = list.items[index];
    if (!AxisAligned(item.corners)) return std::nullopt;
    std::uint64_t h = kHashStart;
    auto mix = [&h](const auto& v) { h = HashBytes(h, &v, sizeof v); };
    const SDL_Rect place = Rounded(item.corners);
    const SDL_Color color = ToSdl(item.color);
    mix(item.kind);
    mix(place);
    mix(color);
    switch (item.kind) {
    case DrawKind::Rect:
        return h;
    case DrawKind::Glyph:
        return std::nullopt; // its place comes from its texture: see ShownOf
    case DrawKind::Sprite:
        break;
    }
    const std::optional<Key>& key = pictures_[index].key;
    if (!key) return std::nullopt;
    mix(key->sprite);
    if (solid_.count(key->sprite)) return h;
    const Texture* made = pictures_[index].made;
    auto drawn = DrawnSize(item);
    if (!made || made->width != drawn->first || made->height != drawn->second)
        return std::nullopt; // scaled from another size: every fraction counts
    const Texture& t = *made;
    mix(key->width);
    mix(key->height);
    mix(key->mirrorX);
    mix(key->mirrorY);
    // The part of the picture shown, as DrawSprite takes it.
    int srcX = int(std::lround(item.uv[0].x * float(t.width)));
    if (key->mirrorX) srcX = t.width - srcX - place.w;
    int srcY = int(std::lround(item.uv[3].y * float(t.height)));
    if (key->mirrorY) srcY = t.height - srcY - place.h;
    mix(srcX);
    mix(srcY);
    return h;
}

void SdlRenderer::Trim() {
    AdoptPrefetched();
    for (auto it = scaled_.begin(); it != scaled_.end();) {
        if (it->second.lastUsed >= frame_ ||
            std::binary_search(wanted_.begin(), wanted_.end(), it->first)) {
            ++it;
            continue;
        }
        SDL_DestroyTexture(it->second.texture);
        it = scaled_.erase(it);
    }
    // Glyphs too: after the window was made huge and small again, the large ones would stay.
    std::erase_if(glyphs_, [&](const auto& glyph) {
        if (glyph.second.lastUsed >= frame_) return false;
        if (glyph.second.texture) SDL_DestroyTexture(glyph.second.texture);
        return true;
    });
    std::erase_if(flat_, [&](const auto& flat) {
        if (flat.second.lastUsed >= frame_ && scaled_.count(flat.first.first)) return false;
        SDL_DestroyTexture(flat.second.texture);
        return true;
    });
    sources_.clear();
    early_ = {};
    ReleaseFreed();
}

void SdlRenderer::DropSpareSizes() {
    std::map<const Sprite*, std::vector<std::pair<std::uint64_t, Key>>> spare;
    for (auto& [key, t] : scaled_)
        if (t.lastUsed < frame_ && !std::binary_search(wanted_.begin(), wanted_.end(), key))
            spare[key.sprite].push_back({t.lastUsed, key});
    for (auto& [sprite, sizes] : spare) {
        std::sort(sizes.begin(), sizes.end(), [](auto& a, auto& b) { return a.first > b.first; });
        std::size_t keep = 0;
        while (keep < sizes.size() && keep < kSpareSizes &&
               scaled_.at(sizes[keep].second).bytes <= kSmallPicture)
            ++keep;
        for (std::size_t i = keep; i < sizes.size(); ++i) {
            auto it = scaled_.find(sizes[i].second);
            SDL_DestroyTexture(it->second.texture);
            scaled_.erase(it);
        }
    }
}

void SdlRenderer::Evict() {
    DropSpareSizes();
    std::erase_if(sources_,
                  [&](const auto& s) { return s.second.lastUsed + kSourceFrames < frame_; });
    auto sweep = [&](auto& cache, std::size_t budget, auto bytesOf, auto wanted) {
        std::size_t total = 0;
        for (auto& [key, entry] : cache)
            total += bytesOf(entry);
        // Oldest first; what this frame drew always stays, what the scene will show stays
        // while there is room.
        using CacheKey = typename std::decay_t<decltype(cache)>::key_type;
        std::vector<std::pair<std::uint64_t, CacheKey>> order;
        for (auto& [key, entry] : cache)
            if (entry.lastUsed < frame_) order.push_back({entry.lastUsed, key});
        std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (auto& [lastUsed, key] : order) {
            bool stale = lastUsed + kUnusedFrames < frame_ && !wanted(key);
            if (total <= budget && !stale) continue;
            auto it = cache.find(key);
            total -= bytesOf(it->second);
            if constexpr (requires { it->second.texture; }) {
                if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            }
            cache.erase(it);
        }
    };
    // A flattened copy goes with its picture, or when it has not been drawn for a while.
    std::erase_if(flat_, [&](const auto& flat) {
        if (flat.second.lastUsed + kUnusedFrames >= frame_ && scaled_.count(flat.first.first))
            return false;
        SDL_DestroyTexture(flat.second.texture);
        return true;
    });
    auto none = [](const auto&) { return false; };
    sweep(
        scaled_, kTextureBudget, [](const Texture& t) { return t.bytes; },
        [&](const Key& k) { return std::binary_search(wanted_.begin(), wanted_.end(), k); });
    sweep(
        glyphs_, kTextureBudget / 4, [](const Texture& t) { return t.bytes; }, none);
}

} // namespace td::sdl
