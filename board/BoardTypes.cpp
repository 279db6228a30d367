#include "board/BoardBuilder.h"
#include "board/MatchCell.h"
#include "board/MatchModeRectRectangle.h"
#include "platform/Registry.h"

namespace td {

void RegisterBoardComponents(TypeRegistry& registry) {
    registry.Add<BoardBuilder>()
        .Field("cellTemplate", &BoardBuilder::cellTemplate)
        .Field("Width", &BoardBuilder::Width)
        .Field("Height", &BoardBuilder::Height)
        .Field("spacing", &BoardBuilder::spacing)
        .Field("alignment", &BoardBuilder::alignment)
        .Field("processTaps", &BoardBuilder::processTaps);
    registry.Add<MatchCell>()
        .Field("Type", &MatchCell::Type)
        .Field("Powerup", &MatchCell::Powerup)
        .Field("Trigger", &MatchCell::Trigger);
    registry.Add<MatchModeRectRectangle>()
        .Field("settings", &MatchMode::settings)
        .Field("Missclick", &MatchMode::Missclick)
        .Field("AddScore", &MatchMode::AddScore)
        .Field("defaultCells", &MatchMode::defaultCells)
        .Field("powerupCells", &MatchMode::powerupCells)
        .Operation("SetStarted", &MatchMode::SetStarted)
        .Operation("SetPause", &MatchMode::SetPause)
        .Operation("ChangeGrid", &MatchMode::ChangeGrid)
        .Operation("Reset", &MatchMode::Reset);
}

} // namespace td
