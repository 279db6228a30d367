/*
 * Binds each required service to a default held in one private block, and files services of higher
 * layers in a small list searched by type key.
 */
#include "engine/core/Services.h"

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/core/Preferences.h"
#include "engine/core/Random.h"
#include "engine/ui/UI.h"

namespace td {

struct Services::StandIns {
    Log log;
    Random random;
    NullAudio audio;
    MemoryPreferences prefs;
    FixedFontMetrics fonts;
    MainThreadQueue mainThread;
};

Services::Services()
    : standIns_(std::make_unique<StandIns>()), log(standIns_->log), random(standIns_->random),
      audio(standIns_->audio), prefs(standIns_->prefs), fonts(standIns_->fonts),
      mainThread(standIns_->mainThread) {
}

// Defined here, where StandIns is complete, because unique_ptr must see the whole type to delete
// it.
Services::~Services() = default;

void Services::ProvideAs(const void* key, void* service) {
    for (auto& [k, provided] : provided_)
        if (k == key) {
            // Overwriting keeps one entry per key; a null stored here makes FindAs return null,
            // just as for a key never filed.
            provided = service;
            return;
        }
    provided_.emplace_back(key, service);
}

void* Services::FindAs(const void* key) const {
    for (const auto& [k, provided] : provided_)
        if (k == key) return provided;
    return nullptr;
}

} // namespace td
