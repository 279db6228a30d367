/*
 * Stores the player's settings, applies them to the running services, and slides menu panels in
 * and out. Each toggle writes the preference first, then applies it where needed, then calls
 * Refresh, which rebuilds all labels from what is stored. The reduced motion flag placed in the
 * services is what MenuPanel reads for its slides. A panel's open_ flag changes at once while its
 * slide is still running, so the callbacks test it again when they fire.
 */
#include "menus/Settings.h"

#include "engine/audio/Audio.h"
#include "engine/core/Preferences.h"
#include "menus/Menu.h"

#include <iterator>

namespace td {

namespace {

// An absent key reads as 0, so a setting nobody touched counts as on.
bool Muted(const IPreferences& prefs, const char* key) {
    return prefs.GetInt(key) != 0;
}

// Any non-zero value counts as muted and goes to 0, so a stored 7 becomes 0 and then 1.
void Flip(IPreferences& prefs, const char* key) {
    prefs.SetInt(key, Muted(prefs, key) ? 0 : 1);
}

void Show(const Weak<UIText>& label, const std::string& text) {
    if (auto* l = label.Get()) l->text = text;
}

/// Where the stored language stands in kLanguageNames; -1 for the system's (or one not offered).
int LanguageIndex(std::int32_t stored) {
    // 0 is LanguageNumber's answer for a code it cannot keep, so it must never match an entry.
    for (std::size_t i = 0; i < std::size(kLanguageNames); ++i)
        if (stored != 0 && LanguageNumber(kLanguageNames[i].first) == stored) return int(i);
    return -1;
}

} // namespace

// Packs letters from the top byte down: "en" becomes 0x656E0000 and "pt_BR" becomes 0x70744252.
// Case is kept, so "EN" is a different number.
std::int32_t LanguageNumber(std::string_view code) {
    std::uint32_t packed = 0;
    std::size_t letters = 0;
    for (char c : code) {
        if (c == '_' || c == '-') continue;
        // A fifth letter would push the first out of the 32 bits. ASCII letters also leave the top
        // bit clear, so the result is never negative.
        if (++letters > 4 || !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return 0;
        packed = packed << 8 | std::uint8_t(c);
    }
    if (letters == 0) return 0;
    for (; letters < 4; ++letters)
        packed <<= 8;
    return std::int32_t(packed);
}

void Settings::Start() {
    Services& services = GetServices();
    // A bus starts unmuted: only a muted one needs a word.
    if (Muted(*services.prefs, kEffectsKey)) services.audio->MuteBus(kEffectsBus);
    services.reducedMotion = ReducedMotion();
    // Taken before the player can change it; Refresh compares against it to decide on the restart
    // note.
    startLanguage_ = services.prefs->GetInt(kLanguageKey);
    Refresh();
}

bool Settings::ReducedMotion() const {
    const IPreferences& prefs = *GetServices().prefs;
    // Absent must stay distinct from 0, which is the player's own choice of full motion.
    if (!prefs.HasKey(kReducedMotionKey)) return GetServices().systemReducedMotion;
    return prefs.GetInt(kReducedMotionKey) != 0;
}

void Settings::toggleEffects() {
    Services& services = GetServices();
    Flip(*services.prefs, kEffectsKey);
    if (Muted(*services.prefs, kEffectsKey))
        services.audio->MuteBus(kEffectsBus);
    else
        services.audio->UnmuteBus(kEffectsBus);
    Refresh();
}

void Settings::toggleVibration() {
    // Without haptics the stored choice is left alone.
    if (!GetServices().haptics) return;
    Flip(*GetServices().prefs, kVibrationKey);
    Refresh();
}

void Settings::toggleReducedMotion() {
    // Flips what is in effect, not what is stored: with no choice stored and the system asking for
    // reduced motion, the first press stores 0.
    const bool reduced = !ReducedMotion();
    GetServices().prefs->SetInt(kReducedMotionKey, reduced ? 1 : 0);
    GetServices().reducedMotion = reduced;
    Refresh();
}

void Settings::cycleLanguage() {
    IPreferences& prefs = *GetServices().prefs;
    // The system's language has index -1, so the next is 0, "en". From the last of the 12, index
    // 11, the next is 12 and 0 is stored. A stored code not on offer also moves to "en".
    const int next = LanguageIndex(prefs.GetInt(kLanguageKey)) + 1;
    if (next >= int(std::size(kLanguageNames)))
        prefs.SetInt(kLanguageKey, 0);
    else
        prefs.SetInt(kLanguageKey, LanguageNumber(kLanguageNames[std::size_t(next)].first));
    Refresh();
}

void Settings::Refresh() {
    const IPreferences& prefs = *GetServices().prefs;
    auto state = [&](bool on) { return on ? onText : offText; };
    Show(musicState, state(!Muted(prefs, kMusicKey)));
    Show(effectsState, state(!Muted(prefs, kEffectsKey)));
    Show(motionState, state(ReducedMotion()));
    const bool canVibrate = GetServices().haptics != nullptr;
    Show(vibrationState, canVibrate ? state(!Muted(prefs, kVibrationKey)) : unavailableText);
    if (auto* row = vibrationRow.Get()) {
        row->alpha = canVibrate ? 1.0f : unavailableAlpha;
        row->interactable = canVibrate;
    }
    const std::int32_t language = prefs.GetInt(kLanguageKey);
    const int index = LanguageIndex(language);
    Show(languageState,
         index < 0 ? systemText : std::string(kLanguageNames[std::size_t(index)].second));
    // Cycling back to the starting language empties the note again.
    Show(languageNote, language == startLanguage_ ? std::string() : restartText);
}

void MenuPanel::TakeInput(bool take) {
    if (auto* group = Owner().GetComponent<UIGroup>()) group->interactable = take;
}

void MenuPanel::Open() {
    if (open_) return;
    open_ = true;
    if (auto* menu = behind.Get()) menu->interactable = false;
    Owner().SetActive(true);
    TakeInput(false);
    UIRect* rect = panel.Get();
    if (!rect) {
        TakeInput(true);
        return;
    }
    Tweens& tweens = GetScene().GetTweens();
    // A closing slide may still be moving this panel, and two tweens would fight over its
    // position.
    tweens.Kill(*rect);
    rect->anchoredPosition = parked;
    const Motion motion = MotionFor(duration, easeIn, GetServices().reducedMotion);
    Weak<MenuPanel> self(this);
    tweens.Move(*rect, home, motion.duration).SetEase(motion.ease).OnComplete([self] {
        // A panel closed in the meantime must not get its input back.
        if (auto* p = self.Get(); p && p->open_) p->TakeInput(true);
    });
}

void MenuPanel::Close() {
    if (!open_) return;
    open_ = false;
    TakeInput(false);
    Weak<MenuPanel> self(this);
    auto done = [self] {
        auto* p = self.Get();
        // Reopening during the slide out cancels the hiding, and the menu behind stays locked.
        if (!p || p->open_) return;
        p->Owner().SetActive(false);
        if (auto* menu = p->behind.Get()) menu->interactable = true;
    };
    UIRect* rect = panel.Get();
    if (!rect) {
        done();
        return;
    }
    Tweens& tweens = GetScene().GetTweens();
    // The position is not reset here, so a panel closed halfway in leaves from where it stands.
    tweens.Kill(*rect);
    const Motion motion = MotionFor(duration, easeOut, GetServices().reducedMotion);
    tweens.Move(*rect, parked, motion.duration).SetEase(motion.ease).OnComplete(done);
}

} // namespace td
