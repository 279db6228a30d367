#pragma once
// Event assets and the listeners that answer them.
//
// A raise carries its payload: Raise(payload), or Raise() for the event's stored one; every
// registered listener has run its responses when Raise returns. Order of one raise: listeners
// in reverse registration order (those registered when it began and still registered when
// their turn comes), within a listener its matching entries last to first, within an entry the
// nine slots in field order, within a slot its targets in order. Every slot of a raise reads
// that raise's payload, whatever other raises happen meanwhile.

#include "engine/core/Scene.h"
#include "engine/data/DesignerTraits.h"
#include "events/ResponseSlot.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace td {

class GameEvent;

/// What one raise sends to the listeners' slots.
struct EventPayload {
    std::string sentString;
    std::int32_t sentInt = 0;
    std::int32_t sentSecondInt = 0;
    float sentFloat = 0;
    double sentDouble = 0;
    bool sentBool = false;

    // The payloads the game's raisers send; the other fields stay empty.
    static EventPayload Int(std::int32_t value) {
        EventPayload p;
        p.sentInt = value;
        return p;
    }
    static EventPayload Float(float value) {
        EventPayload p;
        p.sentFloat = value;
        return p;
    }
    static EventPayload BoolInt(bool flag, std::int32_t value) {
        EventPayload p;
        p.sentBool = flag;
        p.sentInt = value;
        return p;
    }
};

/// Told of a raise before the listeners run (the headless runner's trace, a test's record).
using EventMonitor = std::function<void(const GameEvent&, const EventPayload&)>;

/// Whatever answers an event's raises: the designer's listeners, and a component that answers
/// an event it links to itself. It registers and deregisters itself with the event.
class EventListener {
public:
    virtual void OnEventRaised(GameEvent* passedEvent, const EventPayload& payload) = 0;

protected:
    EventListener() = default;
    EventListener(const EventListener&) = default;
    EventListener& operator=(const EventListener&) = default;
    ~EventListener() = default;
};

/// One shared instance per event, owned by the loaded designer data and alive for the whole
/// run; components and listeners only reference it. Identity is its only key.
class GameEvent {
public:
    // The stored payload, set by the designer data and sent by Raise() without one. No raise
    // writes it.
    std::string sentString;
    std::int32_t sentInt = 0;
    std::int32_t sentSecondInt = 0;
    float sentFloat = 0;
    double sentDouble = 0;
    bool sentBool = false;

    /// Name in the designer data: for logs and traces only, never for logic.
    std::string name;

    /// Sends the stored payload.
    void Raise() { Raise(Stored()); }
    /// Sends this payload; the listeners may read it until Raise returns.
    void Raise(const EventPayload& payload);
    EventPayload Stored() const {
        return {sentString, sentInt, sentSecondInt, sentFloat, sentDouble, sentBool};
    }
    /// Appends the listener unless it is already registered. One added during a raise is
    /// first called by the next raise.
    void Register(EventListener* listener);
    /// Removes the listener if registered. One removed during a raise is not called by it
    /// any more; the others each still run once.
    void DeRegister(EventListener* listener);
    /// The registered listeners, in registration order.
    std::vector<EventListener*> Listeners() const;

    /// Told of this event's raises; null (or empty) when nobody watches. Whoever watches sets
    /// it on the events of its own game only and outlives them, so that games side by side,
    /// in one thread or several, trace apart.
    const EventMonitor* monitor = nullptr;

private:
    // During a raise a removed listener only leaves a null mark, so that the walks in
    // progress keep their indices; the outermost raise compacts the list when it ends.
    std::vector<EventListener*> eventListeners_;
    int raising_ = 0;
    bool marked_ = false;
};

/// Designer-data record: which event an entry answers and the operations it runs.
struct EventAndResponse {
    std::string name;
    GameEvent* gameEvent = nullptr;
    ResponseSlot<> response;
    ResponseWithString responseForSentString;
    ResponseWithInt responseForSentInt;
    ResponseWithFloat responseForSentFloat;
    ResponseWithDouble responseForSentDouble;
    ResponseWithBool responseForSentBool;
    ResponseWithStringDouble responseForSentStringDouble;
    ResponseWithIntInt responseForSentIntInt;
    ResponseWithBoolInt responseForSentBoolInt;

    void EventRaised(const EventPayload& e) const;
};

/// Registered with the events of its entries exactly while it is active and enabled.
class GameEventListener : public ComponentOf<GameEventListener>, public EventListener {
public:
    static constexpr const char* kTypeName = "GameEventListener";
    std::vector<EventAndResponse> eventAndResponses;

    void OnEventRaised(GameEvent* passedEvent, const EventPayload& payload) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

template <> struct AssetKind<GameEvent> { static constexpr const char* name = "GameEvent"; };

class FieldReader;
class TypeRegistry;
/// Reads one listener entry from designer data; an entry must name its event.
void ReadDesignerValue(FieldReader& reader, EventAndResponse& entry);
/// Points the entry's event and targets at their copies in a copied scene.
void RepointDesignerValue(EventAndResponse& entry, const SceneCopyMap& map);
/// Registers the GameEvent asset and GameEventListener.
void RegisterEventComponents(TypeRegistry& registry);

} // namespace td
