/*
 * Keeps the fixed names of body parts, cosmetic slots and cosmetic variants, and converts between
 * enum values and names. The part and slot tables are indexed by enum value, so their order must
 * follow the enums in the header. A lookup by slot name first becomes an enum value, then goes
 * through the same switch that serves the default and membership checks. The returned views point
 * into constant tables, so they stay valid for the whole run.
 */
#include "runtime/render/body.h"

#include <algorithm>

namespace zf::render {
namespace {

// The array takes its size from the enum: an extra name fails to compile, but a forgotten one
// leaves an empty name at the end.
constexpr std::string_view kPartNames[kBodyPartCount] = {
    "Pelvis",        "Torso",         "Head",          "UpperArmLeft", "UpperArmRight",
    "LowerArmLeft",  "LowerArmRight", "HandLeft",      "HandRight",    "UpperLegLeft",
    "UpperLegRight", "LowerLegLeft",  "LowerLegRight", "FootLeft",     "FootRight"};

constexpr std::string_view kSlotNames[kCosmeticSlotCount] = {"Hair", "Beard", "Shirt", "Shorts", "Socks", "Shoes"};

// Order matters in this and the following variant tables: the first entry is what DefaultCosmetic
// returns.
constexpr std::string_view kHair[] = {"Hair_Short", "Hair_Mohawk", "Hair_Long", "Hair_Afro", "Hair_Bald"};
constexpr std::string_view kBeard[] = {"Beard_None", "Beard_Full", "Beard_Goatee", "Beard_Moustache"};
constexpr std::string_view kShirt[] = {"Shirt_Classic", "Shirt_Striped", "Shirt_LongSleeve", "Shirt_Sleeveless"};
constexpr std::string_view kShorts[] = {"Shorts_Classic", "Shorts_Long", "Shorts_Striped"};
constexpr std::string_view kSocks[] = {"Socks_High", "Socks_Low", "Socks_Hooped"};
constexpr std::string_view kShoes[] = {"Shoes_Classic", "Shoes_HighTop", "Shoes_Striped"};

}  // namespace

std::string_view BodyPartName(BodyPart part) {
  const auto i = static_cast<std::size_t>(part);
  // BodyPart::Count is 15, one past the last index, so it yields "Unknown" too.
  return i < kBodyPartCount ? kPartNames[i] : std::string_view("Unknown");
}

std::string_view CosmeticSlotName(CosmeticSlot slot) {
  const auto i = static_cast<std::size_t>(slot);
  return i < kCosmeticSlotCount ? kSlotNames[i] : std::string_view("Unknown");
}

std::optional<CosmeticSlot> CosmeticSlotFromName(std::string_view name) {
  for (std::size_t i = 0; i < kCosmeticSlotCount; ++i) {
    // The table index is the slot's number: "Shirt" matches at 2, which casts to
    // CosmeticSlot::Shirt.
    if (kSlotNames[i] == name) return static_cast<CosmeticSlot>(i);
  }
  return std::nullopt;
}

std::span<const std::string_view> CosmeticVariants(CosmeticSlot slot) {
  switch (slot) {
    case CosmeticSlot::Hair:
      return kHair;
    case CosmeticSlot::Beard:
      return kBeard;
    case CosmeticSlot::Shirt:
      return kShirt;
    case CosmeticSlot::Shorts:
      return kShorts;
    case CosmeticSlot::Socks:
      return kSocks;
    case CosmeticSlot::Shoes:
      return kShoes;
  }
  // Reached only by a value cast from outside the enum, such as 9.
  return {};
}

std::span<const std::string_view> CosmeticVariants(std::string_view slotName) {
  const auto slot = CosmeticSlotFromName(slotName);
  return slot ? CosmeticVariants(*slot) : std::span<const std::string_view>();
}

std::string_view DefaultCosmetic(CosmeticSlot slot) {
  const auto variants = CosmeticVariants(slot);
  // Calling front() on an empty span is undefined, hence the check for an out-of-range slot.
  return variants.empty() ? std::string_view() : variants.front();
}

bool IsCosmeticVariant(CosmeticSlot slot, std::string_view variant) {
  const auto variants = CosmeticVariants(slot);
  // An out-of-range slot gives an empty range, so the answer is false.
  return std::find(variants.begin(), variants.end(), variant) != variants.end();
}

}  // namespace zf::render
