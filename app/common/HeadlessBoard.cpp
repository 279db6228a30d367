#include "app/common/Headless.h"

namespace td {

void AddBoardToHeadless() {}

} // namespace td
