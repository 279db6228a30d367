#include "app/common/Headless.h"

namespace td {

void AddRoundToHeadless() {}

} // namespace td
