#include "platform/Services.h"

#include "platform/Audio.h"
#include "platform/Log.h"
#include "platform/MainThreadQueue.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/UI.h"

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

// Defaulted here because unique_ptr can delete StandIns only where that type is complete.
Services::~Services() = default;

} // namespace td
