#pragma once
// The continue popup shown at the first time-out of a round.

#include "engine/core/Scene.h"
#include "engine/ui/UI.h"

namespace td {

class GameManager;

enum class PopupState { Hidden, SlidingIn, Shown, WaitingForVideo, SlidingOut };
const char* ToString(PopupState state);

/// Slides its panel in when its scene object is activated; the decline control slides it out
/// and ends the round, a watched video slides it out and resumes the round. It takes one
/// choice: its controls answer only while it is shown and nothing was chosen, through the
/// UIGroup on its own object (without one only the decline is held back; a video watched
/// after a decline is still refused by round control). Once the player asks for a video it
/// takes nothing until the video's outcome is known: a reward slides it out, a video that
/// could not be shown or was closed before its reward gives the choices back. Lives on the
/// popup's own scene object
/// (inactive at start) and reports to round control. Main thread only.
class Popup : public ComponentOf<Popup> {
public:
    static constexpr const char* kTypeName = "Popup";

    static constexpr Vec2 kHome{0, 0};
    static constexpr Vec2 kParked{1500, 0};

    // Designer data
    Weak<GameManager> game;
    /// The panel that slides in and out.
    Weak<UIRect> child;

    /// The decline control may act.
    bool canClick = false;

    /// The decline control: acts only once the panel is in.
    void Close();
    /// The answer to a watched video: acts whatever canClick is.
    void CloseWithoutGameOver();
    /// The end of both slide-outs.
    void Close(bool gameover);
    /// The watch control, before the video is asked for: the choices are held from now on.
    void WaitForVideo();
    /// The video asked for gave no reward (none to show, or closed early): the choices again.
    void VideoNotWatched();

    PopupState State() const { return state_; }
    /// Shown or on its way in, and neither declined nor closed by a video.
    bool OfferStands() const {
        return state_ == PopupState::SlidingIn || state_ == PopupState::Shown ||
               state_ == PopupState::WaitingForVideo;
    }

protected:
    void OnEnable() override;

private:
    void EnableClose();
    void SlideOut(bool gameover);
    void TakeChoices(bool take);

    PopupState state_ = PopupState::Hidden;
};

} // namespace td
