/*
 * Delivers a raise from an event to its listeners and on to their response slots. A
 * GameEventListener registers with the events of its entries when enabled; Raise then calls it
 * back, and it passes the payload to each entry that names the event. Listeners may come and go
 * while a raise is running, nested raises included, so removal only marks a place until the
 * outermost raise has ended.
 */
#include "events/GameEvent.h"

#include <algorithm>
#include <iterator>

namespace td {

void GameEvent::Raise(const EventPayload& payload) {
    if (monitor && *monitor) (*monitor)(*this, payload);
    // The count is taken once: listeners added meanwhile sit at n or above and wait for the
    // next raise.
    std::size_t n = eventListeners_.size();
    // Counts nested raises of this event: while it is above zero, DeRegister must not shift the
    // list. With listeners A, B, C, if C removes B the list becomes A, null, C; the walk skips the
    // null and still calls A.
    ++raising_;
    for (std::size_t i = n; i-- > 0;)
        if (EventListener* listener = eventListeners_[i]) listener->OnEventRaised(this, payload);
    // Only the outermost raise compacts, as an inner one would move listeners under the indices of
    // the walks outside it.
    if (--raising_ == 0 && marked_) {
        std::erase(eventListeners_, nullptr);
        marked_ = false;
    }
}

void GameEvent::Register(EventListener* listener) {
    // A listener removed and added again during a raise no longer matches its null mark, so it
    // goes to the end.
    if (std::find(eventListeners_.begin(), eventListeners_.end(), listener) ==
        eventListeners_.end())
        eventListeners_.push_back(listener);
}

void GameEvent::DeRegister(EventListener* listener) {
    auto it = std::find(eventListeners_.begin(), eventListeners_.end(), listener);
    if (it == eventListeners_.end()) return;
    if (raising_ > 0) {
        *it = nullptr;
        marked_ = true;
    } else {
        eventListeners_.erase(it);
    }
}

std::vector<EventListener*> GameEvent::Listeners() const {
    std::vector<EventListener*> listed;
    std::copy_if(eventListeners_.begin(), eventListeners_.end(), std::back_inserter(listed),
                 [](const EventListener* l) { return l != nullptr; });
    return listed;
}

// A slot runs when it has targets, whichever fields the raiser filled: a payload from Int(5) gives
// the int-int slot 5 and 0, and the float slot 0.
void EventAndResponse::EventRaised(const EventPayload& e) const {
    if (response.Count()) response.Invoke();
    if (responseForSentString.Count()) responseForSentString.Invoke(e.sentString);
    if (responseForSentInt.Count()) responseForSentInt.Invoke(e.sentInt);
    if (responseForSentFloat.Count()) responseForSentFloat.Invoke(e.sentFloat);
    if (responseForSentDouble.Count()) responseForSentDouble.Invoke(e.sentDouble);
    if (responseForSentBool.Count()) responseForSentBool.Invoke(e.sentBool);
    if (responseForSentStringDouble.Count())
        responseForSentStringDouble.Invoke(e.sentString, e.sentDouble);
    if (responseForSentIntInt.Count()) responseForSentIntInt.Invoke(e.sentInt, e.sentSecondInt);
    if (responseForSentBoolInt.Count()) responseForSentBoolInt.Invoke(e.sentBool, e.sentInt);
}

void GameEventListener::OnEventRaised(GameEvent* passedEvent, const EventPayload& payload) {
    std::size_t m = eventAndResponses.size();
    // Register keeps one registration per listener, so two entries naming the same event are both
    // served by this single call.
    for (std::size_t j = m; j-- > 0;)
        if (eventAndResponses[j].gameEvent == passedEvent)
            eventAndResponses[j].EventRaised(payload);
}

void GameEventListener::OnEnable() {
    for (auto& entry : eventAndResponses)
        if (entry.gameEvent) entry.gameEvent->Register(this);
}

void GameEventListener::OnDisable() {
    // When several entries share an event, the first removes the listener and the later calls find
    // nothing to do.
    for (auto& entry : eventAndResponses)
        if (entry.gameEvent) entry.gameEvent->DeRegister(this);
}

} // namespace td
