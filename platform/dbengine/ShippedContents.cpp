#include "ShippedContents.h"

namespace corvane::dbengine {

void ShippedContents::FillCommon(sqlite3*) {}
void ShippedContents::FillContact(sqlite3*, bool) {}

} // namespace corvane::dbengine
