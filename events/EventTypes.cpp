#include "engine/data/Registry.h"
#include "events/GameEvent.h"

namespace td {

void ReadDesignerValue(FieldReader& r, EventAndResponse& e) {
    r.AllowMembers({"name", "event", "response", "responseForSentString", "responseForSentInt",
                    "responseForSentFloat", "responseForSentDouble", "responseForSentBool",
                    "responseForSentStringDouble", "responseForSentIntInt",
                    "responseForSentBoolInt"});
    r.Member("name", [&] { ReadValue(r, e.name); });
    r.Member(
        "event",
        [&] {
            ReadValue(r, e.gameEvent);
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

void RegisterEventComponents(TypeRegistry& registry) {
    registry.AddAsset<GameEvent>()
        .Field("sentString", &GameEvent::sentString)
        .Field("sentInt", &GameEvent::sentInt)
        .Field("sentSecondInt", &GameEvent::sentSecondInt)
        .Field("sentFloat", &GameEvent::sentFloat)
        .Field("sentDouble", &GameEvent::sentDouble)
        .Field("sentBool", &GameEvent::sentBool);
    registry.Add<GameEventListener>().Field("eventAndResponses",
                                            &GameEventListener::eventAndResponses);
}

} // namespace td
