#include "menus/BackgroundMusic.h"

#include "platform/Audio.h"

namespace td {

void BackgroundMusic::Start() {
    GetServices().audio->Play(group, variation, volume);
}

} // namespace td
