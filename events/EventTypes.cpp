/*
 * Ties event assets and listener entries to the designer data. RegisterEventComponents tells the
 * registry which fields of GameEvent and GameEventListener the data can set. Each listener entry
 * is then filled by ReadDesignerValue, and when a scene is copied RepointDesignerValue redirects
 * the references that entry holds. Reading and repointing must cover the same slots, so a new slot
 * needs a line in both.
 */
#include "engine/data/Registry.h"
#include "events/GameEvent.h"

namespace td {

void ReadDesignerValue(FieldReader& r, EventAndResponse& e) {
    // These names have to match the Member calls below one for one, spelling included.
    r.AllowMembers({"name", "event", "response", "responseForSentString", "responseForSentInt",
                    "responseForSentFloat", "responseForSentDouble", "responseForSentBool",
                    "responseForSentStringDouble", "responseForSentIntInt",
                    "responseForSentBoolInt"});
    r.Member("name", [&] { ReadValue(r, e.name); });
    r.Member(
        "event",
        [&] {
            ReadValue(r, e.gameEvent);
            // A null event is refused here because GameEventListener passes over such entries when
            // it registers, so the entry would sit in the data and never answer anything.
            if (!e.gameEvent) r.Fail("an entry must name its event");
        },
        true);
    r.Member("response", [&] { ReadValue(r, e.response); });
    r.Member("responseForSentString", [&] { ReadValue(r, e.responseForSentString); });
    r.Member("responseForSentInt", [&] { ReadValue(r, e.responseForSentInt); });
    r.Member("responseForSentFloat", [&] { ReadValue(r, e.responseForSentFloat); });
    r.Member("responseForSentDouble", [&] { ReadValue(r, e.responseForSentDouble); });
    r.Member("responseForSentBool", [&] { ReadValue(r, e.responseForSentBool); });
    r.Member("responseForSentStringDouble", [&] { ReadValue(r, e.responseForSentStringDouble); });
    r.Member("responseForSentIntInt", [&] { ReadValue(r, e.responseForSentIntInt); });
    r.Member("responseForSentBoolInt", [&] { ReadValue(r, e.responseForSentBoolInt); });
}

void RepointDesignerValue(EventAndResponse& e, const SceneCopyMap& map) {
    // The name is plain text and needs no repointing; the event and the nine slots refer to other
    // objects.
    RepointValue(e.gameEvent, map);
    RepointValue(e.response, map);
    RepointValue(e.responseForSentString, map);
    RepointValue(e.responseForSentInt, map);
    RepointValue(e.responseForSentFloat, map);
    RepointValue(e.responseForSentDouble, map);
    RepointValue(e.responseForSentBool, map);
    RepointValue(e.responseForSentStringDouble, map);
    RepointValue(e.responseForSentIntInt, map);
    RepointValue(e.responseForSentBoolInt, map);
}

void RegisterEventComponents(TypeRegistry& registry) {
    // An event holds its own listener list, raise depth and monitor, so games running side by side
    // must not share one instance. The name, the monitor and the private raise state are not
    // offered as fields.
    registry.AddAsset<GameEvent>()
        .CopiedPerGame()
        .Field("sentString", &GameEvent::sentString, "text payload before any raise")
        .Field("sentInt", &GameEvent::sentInt, "whole-number payload before any raise")
        .Field("sentSecondInt", &GameEvent::sentSecondInt,
               "second whole-number payload before any raise")
        .Field("sentFloat", &GameEvent::sentFloat, "number payload before any raise")
        .Field("sentDouble", &GameEvent::sentDouble, "double-precision payload before any raise")
        .Field("sentBool", &GameEvent::sentBool, "true-or-false payload before any raise");
    registry.Add<GameEventListener>().Field(
        "eventAndResponses", &GameEventListener::eventAndResponses,
        "events it listens to, each with the operations it calls: {name, event, response..}");
}

} // namespace td
