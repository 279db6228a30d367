#include "platform/Registry.h"

namespace td {

void RegisterMenuComponents(TypeRegistry& registry) { (void)registry; }

} // namespace td
