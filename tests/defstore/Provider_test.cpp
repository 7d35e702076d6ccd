// The definition store against the PostgreSQL and MariaDB of scripts/test-servers.

#include "DbTestSupport.h"

#include "uQvProvider.h"
