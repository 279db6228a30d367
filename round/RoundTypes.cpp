#include "platform/Registry.h"

namespace td {

void RegisterRoundComponents(TypeRegistry& registry) { (void)registry; }

} // namespace td
