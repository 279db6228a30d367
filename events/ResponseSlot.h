#pragma once
// Response slots: ordered lists of component operations, bound in designer data, that an
// event entry runs with the event's payload values.

#include "engine/data/Binding.h"

#include <cstdint>
#include <string>

namespace td {

template <class... Args> class ResponseSlot : public Binding<Args...> {};

class ResponseWithString : public ResponseSlot<std::string> {};
class ResponseWithInt : public ResponseSlot<std::int32_t> {};
class ResponseWithFloat : public ResponseSlot<float> {};
class ResponseWithDouble : public ResponseSlot<double> {};
class ResponseWithBool : public ResponseSlot<bool> {};
class ResponseWithStringDouble : public ResponseSlot<std::string, double> {};
class ResponseWithIntInt : public ResponseSlot<std::int32_t, std::int32_t> {};
class ResponseWithBoolInt : public ResponseSlot<bool, std::int32_t> {};

} // namespace td
