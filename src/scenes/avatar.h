#pragma once
// The avatar shared by the user and the bots: a root that moves (character mover, team
// membership, possession component on a child), standing at the capsule's centre one unit
// above the ground, and a model child at the feet that turns and animates
// (animator, renderer, foot-touch listener, kits, cosmetic items and the body points the
// game reads).

#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace zf {
class Animator;
class Catcher;
class CharacterMover;
class KickBallListener;
class TeamPlayer;
}  // namespace zf

namespace zf::scenes {

/// The cosmetic items of one slot ("Hair", "Beard", "Shirt", "Shorts", "Socks", "Shoes"),
/// by file name; the first is worn by default.
const std::vector<std::string>& CosmeticItems(std::string_view slot);
/// The six slots in their order (slot index 0..5).
const std::vector<std::string>& CosmeticSlots();

/// What BuildAvatar made, for the caller to wire.
struct AvatarParts {
  GameObject* root = nullptr;
  GameObject* model = nullptr;  // turns with the facing; carries the animator
  TeamPlayer* teamPlayer = nullptr;
  CharacterMover* mover = nullptr;
  Catcher* catcher = nullptr;
  Animator* animator = nullptr;
  KickBallListener* kickListener = nullptr;
  std::vector<ObjectRef> redClothes;
  std::vector<ObjectRef> blueClothes;
  GameObject* leftCatch = nullptr;
  GameObject* rightCatch = nullptr;
  GameObject* upCatch = nullptr;
  GameObject* downCatch = nullptr;
  GameObject* ballPoint = nullptr;  // the body point the possession component sits at
  GameObject* label = nullptr;      // above the head, for the name label
};

/// Builds the visible model (renderer, animator, kits, cosmetic items) under `parent`; the
/// kit parts of each side are returned for showing and hiding by side.
GameObject& BuildModel(World& world, GameObject& parent, uint64_t seed, std::vector<ObjectRef>& redClothes,
                       std::vector<ObjectRef>& blueClothes);

/// Takes the cosmetic variants of `model` out of the account's reach: the user's equipped
/// items are shown on every object tagged with an item type, which must not include the bots.
void KeepOwnCosmetics(GameObject& model);

/// Builds an avatar under `root` (which keeps its own components). `seed` varies the
/// default cosmetic items and skin so that bots look different.
AvatarParts BuildAvatar(World& world, GameObject& root, uint64_t seed);

}  // namespace zf::scenes
