/*
 * Plays the sound named by the component's fields at start.
 */
#include "menus/BackgroundMusic.h"

#include "engine/audio/Audio.h"

namespace td {

void BackgroundMusic::Start() {
    GetServices().audio->Play(group, variation, volume);
}

} // namespace td
