#pragma once
// Reading charges and management: the commands of the entry grid and of the
// data management list, the abnormality kinds the server's check records,
// and the indexes the book walks use.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration readingChargesMigration();

} // namespace aq::server
