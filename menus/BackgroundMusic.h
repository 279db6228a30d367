#pragma once
// Starts the music when the scene starts.

#include "engine/core/Scene.h"

#include <string>

namespace td {

/// Plays a configured sound (normally the looping music, on the bus the menu's music switch
/// mutes) once, when it starts. Which sound is designer data.
class BackgroundMusic : public ComponentOf<BackgroundMusic> {
public:
    static constexpr const char* kTypeName = "BackgroundMusic";

    // Designer data
    std::string group = "music";
    std::string variation = "loop";
    float volume = 1.0f;

protected:
    void Start() override;
};

/// Lets designer data show or hide the object it sits on, e.g. hide the new-best star when a
/// round starts.
class ActiveSwitch : public ComponentOf<ActiveSwitch> {
public:
    static constexpr const char* kTypeName = "ActiveSwitch";

    void SetActive(bool active) { Owner().SetActive(active); }
};

} // namespace td
