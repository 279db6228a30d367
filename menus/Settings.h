#pragma once
// The settings panel: music, sound effects, vibration, reduced motion and the language, each
// kept in the preferences; and MenuPanel, which slides a panel of the menu in and out.
//
// Preference keys (32-bit integers), beside Menu.h's "Music":
//   "Effects"        0 or absent: sound effects play; anything else: the player muted them.
//   "Vibration"      0 or absent: the game vibrates where the device can; anything else: never
//                    (the Vibrate effect reads it through its setting).
//   "ReducedMotion"  absent: as the system asks (Services::systemReducedMotion); 0: full
//                    motion; 1: reduced motion.
//   "Language"       absent or 0: the system's language; else the chosen language's code, its
//                    letters as the four bytes of the number ("pt_BR" -> 'p' 't' 'B' 'R'),
//                    read when the game starts.

#include "engine/anim/Tween.h"
#include "engine/core/Scene.h"
#include "engine/ui/UI.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace td {

inline constexpr const char* kEffectsKey = "Effects";
inline constexpr const char* kVibrationKey = "Vibration";
inline constexpr const char* kReducedMotionKey = "ReducedMotion";
inline constexpr const char* kEffectsBus = "Effects";
inline constexpr const char* kLanguageKey = "Language";

/// The languages the language row offers after the system's: code and the language's own name.
inline constexpr std::pair<std::string_view, std::string_view> kLanguageNames[] = {
    {"en", "English"},  {"es", "Español"}, {"pt_BR", "Português (Brasil)"},
    {"fr", "Français"}, {"de", "Deutsch"}, {"it", "Italiano"},
    {"ru", "Русский"},  {"tr", "Türkçe"},  {"id", "Bahasa Indonesia"},
    {"ja", "日本語"},   {"ko", "한국어"},  {"zh_CN", "简体中文"}};

/// A language code as the "Language" preference keeps it; 0 for one that cannot be kept.
std::int32_t LanguageNumber(std::string_view code);

/// Applies the stored settings when the scene starts, toggles them, and shows their states on
/// the panel's labels. The music switch stays Menu's: the panel's music row calls
/// Menu::toggleMusic, then Refresh. The language is the one part that does not change at once:
/// the game's texts are read in one language when it starts, so a choice other than the one it
/// started with shows `restartText`. Main thread only.
class Settings : public ComponentOf<Settings> {
public:
    static constexpr const char* kTypeName = "Settings";

    // Designer data
    Weak<UIText> musicState;
    Weak<UIText> effectsState;
    Weak<UIText> vibrationState;
    Weak<UIText> motionState;
    /// Dimmed and locked where the device cannot vibrate (the desktop).
    Weak<UIGroup> vibrationRow;
    /// The chosen language's name, or systemText.
    Weak<UIText> languageState;
    /// Says that a new language comes with the next start; empty otherwise.
    Weak<UIText> languageNote;
    std::string onText = "On";
    std::string offText = "Off";
    std::string unavailableText = "Unavailable";
    std::string systemText = "System";
    std::string restartText = "Changes at the next start";
    float unavailableAlpha = 0.45f;

    void toggleEffects();
    void toggleVibration();
    void toggleReducedMotion();
    /// The next language: the system's, then each of kLanguageNames, then the system's again.
    void cycleLanguage();
    /// Shows every setting's state as stored now.
    void Refresh();
    /// Reduced motion as it stands: the player's choice, or the system's without one.
    bool ReducedMotion() const;

protected:
    void Start() override;

private:
    std::int32_t startLanguage_ = 0;
};

/// A panel of the menu that slides in over it and out again: its object is the full-screen
/// layer (with a UIGroup), `panel` the part that slides from `parked` to `home`. While it is
/// open the menu group `behind` takes no input, and the panel's own group takes it only once
/// the panel is in place. Reduced motion shortens the slides. Main thread only.
class MenuPanel : public ComponentOf<MenuPanel> {
public:
    static constexpr const char* kTypeName = "MenuPanel";

    // Designer data
    Weak<UIRect> panel;
    Weak<UIGroup> behind;
    Vec2 home{};
    Vec2 parked{1500, 0};
    float duration = 0.4f;
    Ease easeIn = Ease::OutBack;
    Ease easeOut = Ease::InBack;

    void Open();
    void Close();
    bool IsOpen() const { return open_; }
    /// Open, or still on its way out: the menu behind takes no input yet.
    bool Showing() const { return Owner().ActiveSelf(); }

private:
    void TakeInput(bool take);
    bool open_ = false;
};

} // namespace td
