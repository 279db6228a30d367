#include "platform/Registry.h"

namespace td {

void RegisterServiceComponents(TypeRegistry& registry) { (void)registry; }

} // namespace td
