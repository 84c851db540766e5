#include "service_test_base.h"

namespace zf::test {

PostgresServer& SharedPostgres() {
  // Stopped by its destructor when the test program ends.
  static PostgresServer server;
  return server;
}

}  // namespace zf::test
