/*
 * Copies the compiled-in CATALOGUE into the items table, one plain INSERT per entry, without
 * handling rows already present.
 */
#include "catalogue.h"

#include "database.h"

namespace zf::server {

void SeedCatalogue(Connection& c) {
  for (const auto& item : CATALOGUE)
    c.Query("INSERT INTO items (id, name, type, filename, required_level) VALUES ($1, $2, $3, $4, $5)",
            {item.id, item.name, item.type, item.filename, item.requiredLevel});
}

}  // namespace zf::server
