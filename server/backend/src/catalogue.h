#pragma once
// The cosmetic catalogue: every item the closet lists. Each file name is the name of one of
// the avatar's cosmetic variants (tagged by slot, named by file name), so equipping an item
// shows exactly that variant. Items of level 0 are the starter set every new account owns;
// the first of them in each slot is what a new account wears.

#include <array>
#include <string_view>

namespace zf::server {

class Connection;

struct CatalogueItem {
  int id;
  std::string_view name;      // display name
  std::string_view type;      // one of ITEM_TYPES
  std::string_view filename;  // the avatar's variant
  int requiredLevel;          // zero-based level from which the item can be worn
};

/// The six item types, in slot order.
inline constexpr std::array<std::string_view, 6> ITEM_TYPES = {"Hair", "Beard", "Shirt", "Shorts", "Socks", "Shoes"};

inline constexpr CatalogueItem CATALOGUE[] = {
    {1, "Short", "Hair", "Hair_Short", 0},
    {2, "Bald", "Hair", "Hair_Bald", 0},
    {3, "Long", "Hair", "Hair_Long", 1},
    {4, "Mohawk", "Hair", "Hair_Mohawk", 2},
    {5, "Afro", "Hair", "Hair_Afro", 3},
    {11, "Clean Shaven", "Beard", "Beard_None", 0},
    {12, "Goatee", "Beard", "Beard_Goatee", 1},
    {13, "Full Beard", "Beard", "Beard_Full", 2},
    {14, "Moustache", "Beard", "Beard_Moustache", 3},
    {21, "Classic Shirt", "Shirt", "Shirt_Classic", 0},
    {22, "Striped Shirt", "Shirt", "Shirt_Striped", 1},
    {23, "Long Sleeve", "Shirt", "Shirt_LongSleeve", 2},
    {24, "Sleeveless", "Shirt", "Shirt_Sleeveless", 3},
    {31, "Classic Shorts", "Shorts", "Shorts_Classic", 0},
    {32, "Long Shorts", "Shorts", "Shorts_Long", 1},
    {33, "Striped Shorts", "Shorts", "Shorts_Striped", 2},
    {41, "High Socks", "Socks", "Socks_High", 0},
    {42, "Low Socks", "Socks", "Socks_Low", 1},
    {43, "Hooped Socks", "Socks", "Socks_Hooped", 2},
    {51, "Classic Boots", "Shoes", "Shoes_Classic", 0},
    {52, "Striped Boots", "Shoes", "Shoes_Striped", 1},
    {53, "High Tops", "Shoes", "Shoes_HighTop", 2},
};

/// Writes the catalogue into a fresh schema (inside the migration's transaction).
void SeedCatalogue(Connection& c);

}  // namespace zf::server
