#include "round/GameScoreAndTimer.h"

#include "engine/audio/Audio.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace td {

namespace {

// The count-up reads the label back, so it must hold a decimal integer; anything else
// counts from 0.
std::int32_t NumberShownBy(const UIText* label) {
    if (!label) return 0;
    std::int32_t value = 0;
    const std::string& text = label->text;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() ? value : 0;
}

} // namespace

void GameScoreAndTimer::OnEnable() {
    for (GameEvent* event : {TimeBonus, ScoreBonus})
        if (event) event->Register(this);
}

void GameScoreAndTimer::OnDisable() {
    for (GameEvent* event : {TimeBonus, ScoreBonus})
        if (event) event->DeRegister(this);
}

void GameScoreAndTimer::OnEventRaised(GameEvent* passedEvent, const EventPayload&) {
    // One event may be linked as both.
    if (passedEvent == TimeBonus) TimeCellCollected();
    if (passedEvent == ScoreBonus) ScoreCellCollected();
}

void GameScoreAndTimer::Update() {
    // A miss may have taken the time to 0 just before a pause: the time-out waits for the end
    // of the pause.
    if (!running || !settings || GetScene().GamePaused()) return;
    float dt = Time().deltaTime;
    if (roundTimer > settings->CountdownStartTime &&
        roundTimer - dt <= settings->CountdownStartTime) {
        SetBarColor(barCountdownColor);
        GetServices().audio->Play(countdownSound.group, countdownSound.variation);
    }
    roundTimer -= dt;
    if (auto* image = bar.Get()) image->SetFillAmount(roundTimer / settings->MaxRoundTime);
    if (roundTimer <= 0) {
        StopCountdown();
        running = false;
        if (TimeOver) TimeOver->Raise();
        return;
    }
    timer += dt;
    if (timer >= settings->TimeBetweenMoves) {
        timer = 0; // the overshoot is dropped, not carried into the next interval
        if (ChangeGrid) ChangeGrid->Raise(EventPayload::Float(roundTimer));
    }
}

void GameScoreAndTimer::Init(const GameSettings& activeSettings) {
    restart_.Kill();
    settings = &activeSettings;
    running = true;
    roundTimer = settings->MaxRoundTime;
}

void GameScoreAndTimer::UpdateScore() {
    if (scoreTween.IsActive()) scoreTween.Kill();
    auto& countUp = GetScene().GetTweens().To<int>(
        *this, [](GameScoreAndTimer& self) { return NumberShownBy(self.scoreTxt.Get()); },
        [](GameScoreAndTimer& self, int value) {
            if (auto* text = self.scoreTxt.Get()) text->text = std::to_string(value);
        },
        score, 0.25f);
    scoreTween = TweenHandle(countUp.SetEase(Ease::OutQuad));
    GetServices().audio->Play("match");
}

void GameScoreAndTimer::AddScore(std::int32_t val) {
    score += val;
    UpdateScore();
}

void GameScoreAndTimer::ScoreCellCollected() {
    if (settings) score += settings->AdditionalScoreGainedWhenPowerup;
    UpdateScore();
    GetServices().audio->Play("Effects", "bonus_color", 1.0f, 1.0f);
}

void GameScoreAndTimer::TimeCellCollected() {
    GetServices().audio->Play("Effects", "bonus_time", 1.0f, 1.0f);
    StopCountdown();
    if (!settings) return;
    roundTimer = std::min(roundTimer + settings->TimeGainedOnTimerPowerup, settings->MaxRoundTime);
    FollowTimeLeft();
}

void GameScoreAndTimer::MissClicked() {
    if (settings) {
        float lost = settings->TimeLostWhenMissclicked;
        if (roundTimer > settings->CountdownStartTime &&
            roundTimer - lost <= settings->CountdownStartTime)
            Danger();
        roundTimer = std::max(roundTimer - lost, 0.0f);
    }
    GetServices().audio->Play("Effects", "match_negative", 1.0f, 1.0f);
}

void GameScoreAndTimer::Danger() {
    SetBarColor(barDangerColor);
    GetServices().audio->Play(countdownSound.group, countdownSound.variation);
}

void GameScoreAndTimer::VideoSuccess() {
    if (settings) roundTimer += settings->TimeGainedOnVideoWatched;
    FollowTimeLeft();
    Weak<GameScoreAndTimer> self(this);
    restart_.Kill();
    restart_ = GetScene().GetTweens().DelayedCall(
        kContinueRestartDelay,
        [self] {
            if (auto* s = self.Get()) s->running = true;
        },
        true);
}

void GameScoreAndTimer::Stop() {
    restart_.Kill();
    running = false;
    StopCountdown();
}

void GameScoreAndTimer::Finish() {
    // A restart still due from a video must not run the clock under the menu.
    restart_.Kill();
    SetBarColor(barNormalColor);
    // A count-up still running would write over the "0" below.
    scoreTween.Kill();
    // Built, then moved in: assigning the literal trips GCC 12's false -Wrestrict.
    if (auto* label = scoreTxt.Get()) label->text = std::string("0");
    if (GameOver) GameOver->Raise(EventPayload::Int(score));
    score = 0;
}

void GameScoreAndTimer::FollowTimeLeft() {
    if (settings && roundTimer > settings->CountdownStartTime) SetBarColor(barNormalColor);
}

void GameScoreAndTimer::StopCountdown() {
    GetServices().audio->StopAll(countdownSound.group);
}

void GameScoreAndTimer::SetBarColor(Color32 color) {
    if (auto* image = bar.Get()) image->color = color.ToColor();
}

} // namespace td
