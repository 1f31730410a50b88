#pragma once
// Migration 27: the counter's right over the company's VAT invoice range.

#include "platform/appserver/schema/Schema.h"

namespace aq::server {

Migration counterMigration();

} // namespace aq::server
