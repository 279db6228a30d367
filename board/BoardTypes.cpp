#include "platform/Registry.h"

namespace td {

void RegisterBoardComponents(TypeRegistry& registry) { (void)registry; }

} // namespace td
