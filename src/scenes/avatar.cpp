/*
 * Builds the figure that walks the pitch. BuildAvatar puts the moving parts on the given root and
 * calls BuildModel for the visible child, which holds both team kits and the cosmetic items, with
 * one item per slot switched on. The seed decides skin, hair, beard and shoe colour, so the same
 * seed gives the same look. KeepOwnCosmetics works on a finished model, since it rewrites the tags
 * BuildModel sets. The body points hang under the model and turn with it.
 */
#include "scenes/avatar.h"

#include "ball/catcher.h"
#include "ball/kick_ball_listener.h"
#include "engine/animation.h"
#include "engine/camera.h"
#include "engine/physics.h"
#include "rules/team_player.h"
#include "scenes/animation_controllers.h"
#include "scenes/scene_kit.h"
#include "vocabulary/cosmetics.h"

namespace zf::scenes {

const std::vector<std::string>& CosmeticSlots() {
  static const std::vector<std::string> slots(vocab::kCosmeticSlotNames.begin(), vocab::kCosmeticSlotNames.end());
  return slots;
}

// Copies the variants of the slots into a table on the first call and answers from it afterwards,
// so the returned reference stays valid between calls. A slot whose index falls outside the table
// gets the shared empty list, which a caller can loop over but must not divide by its size.
const std::vector<std::string>& CosmeticItems(std::string_view slot) {
  static const auto items = [] {
    std::array<std::vector<std::string>, vocab::kCosmeticSlotCount> bySlot;
    for (std::size_t i = 0; i < vocab::kCosmeticSlotCount; ++i)
      bySlot[i].assign(vocab::kCosmeticSlots[i].variants.begin(), vocab::kCosmeticSlots[i].variants.end());
    return bySlot;
  }();
  static const std::vector<std::string> none;
  const std::size_t i = vocab::CosmeticSlotIndex(slot);
  return i < vocab::kCosmeticSlotCount ? items[i] : none;
}

namespace {

constexpr Color kRedKit{0.85f, 0.12f, 0.12f, 1.0f};
constexpr Color kRedShorts{0.95f, 0.95f, 0.95f, 1.0f};
constexpr Color kBlueKit{0.12f, 0.32f, 0.88f, 1.0f};
constexpr Color kBlueShorts{0.08f, 0.1f, 0.25f, 1.0f};

// Leaves variant empty. KeepOwnCosmetics relies on this to tell kit parts from cosmetic items.
GameObject& KitPart(World& world, GameObject& model, const std::string& name, const std::string& slot, Color c) {
  GameObject& o = world.CreateObject(name, &model);
  auto& part = o.AddComponent<AvatarPart>();
  part.slot = slot;
  part.color = c;
  return o;
}

}  // namespace

GameObject& BuildModel(World& world, GameObject& parent, uint64_t seed, std::vector<ObjectRef>& redClothes,
                       std::vector<ObjectRef>& blueClothes) {
  GameObject& model = world.CreateObject("Model", &parent);
  auto& renderer = model.AddComponent<AvatarRenderer>();
  static const Color skins[] = {{0.96f, 0.80f, 0.69f, 1},
                                {0.87f, 0.68f, 0.53f, 1},
                                {0.71f, 0.52f, 0.38f, 1},
                                {0.55f, 0.38f, 0.26f, 1},
                                {0.36f, 0.24f, 0.16f, 1}};
  renderer.skinColor = skins[seed % 5];
  model.AddComponent<Animator>().controller = AvatarController();

  // Kits: shown or hidden by side.
  redClothes = {KitPart(world, model, "RedShirt", "KitShirt", kRedKit),
                KitPart(world, model, "RedShorts", "KitShorts", kRedShorts),
                KitPart(world, model, "RedSocks", "KitSocks", kRedKit)};
  // Neither kit is hidden here, so the caller has to switch one side's parts off.
  blueClothes = {KitPart(world, model, "BlueShirt", "KitShirt", kBlueKit),
                 KitPart(world, model, "BlueShorts", "KitShorts", kBlueShorts),
                 KitPart(world, model, "BlueSocks", "KitSocks", kBlueKit)};

  // Cosmetic items: every variant of every slot, tagged with the slot and named by its file
  // name; one of each is worn.
  uint64_t pick = seed * 2654435761u + 17;
  for (const std::string& slot : CosmeticSlots()) {
    const auto& items = CosmeticItems(slot);
    const bool varied = slot == "Hair" || slot == "Beard";
    // Hair and Beard vary with the seed, the other slots wear item 0. For seed 1 the first pick is
    // 2654435778, so with five hair items number 3 is worn. The Hair and Beard lists must not be
    // empty, because a remainder by zero is undefined.
    const size_t worn = varied ? static_cast<size_t>(pick % items.size()) : 0;
    // Moves the pick on for the next slot, so that hair and beard do not follow the same number:
    // 2654435778 becomes 379205111 + 31 = 379205142.
    pick = pick / 7 + 31;
    for (size_t i = 0; i < items.size(); ++i) {
      GameObject& item = world.CreateObject(items[i], &model);
      item.tag = slot;
      auto& part = item.AddComponent<AvatarPart>();
      part.slot = slot;
      part.variant = items[i];
      if (slot == "Hair") part.color = seed % 3 == 0 ? Color(0.85f, 0.65f, 0.3f, 1) : Color(0.12f, 0.08f, 0.05f, 1);
      if (slot == "Beard") part.color = Color(0.15f, 0.1f, 0.06f, 1);
      if (slot == "Shoes") part.color = seed % 2 ? Color(0.1f, 0.1f, 0.1f, 1) : Color(0.95f, 0.95f, 0.95f, 1);
      // Unworn variants stay as inactive children, ready to be switched on in place of the worn
      // one.
      item.SetActive(i == worn);
    }
  }

  return model;
}

// Kit parts have no variant and keep their tag. part->slot is untouched, so an item still knows
// its slot after its tag has changed.
void KeepOwnCosmetics(GameObject& model) {
  for (GameObject* item : model.children())
    if (auto* part = item->GetComponent<AvatarPart>(); part && !part->variant.empty()) item->tag = "OwnCosmetic";
}

AvatarParts BuildAvatar(World& world, GameObject& root, uint64_t seed) {
  AvatarParts p;
  p.root = &root;
  root.layer = kit::kPlayerLayer;

  p.teamPlayer = &root.AddComponent<TeamPlayer>();
  // The root stands at the capsule's centre, one unit above the ground: the match puts
  // avatars on their points "raised by 1". The model's feet are one unit below it.
  p.mover = &root.AddComponent<CharacterMover>();
  // A capsule two units tall centred on the root reaches from -1 to +1, which is why the model is
  // lowered by one to put its feet at the bottom.
  p.mover->radius = 0.35f;
  p.mover->height = 2.0f;
  p.mover->center = {0.0f, 0.0f, 0.0f};

  GameObject& model = BuildModel(world, root, seed, p.redClothes, p.blueClothes);
  model.transform().localPosition = {0.0f, -1.0f, 0.0f};
  p.model = &model;
  p.animator = model.GetComponent<Animator>();

  // Body points (in the model's frame: +z is the facing).
  auto point = [&](const char* name, Vector3 local) -> GameObject& {
    GameObject& o = world.CreateObject(name, &model);
    o.transform().localPosition = local;
    return o;
  };
  GameObject& leftFoot = point("LeftFoot", {-0.12f, 0.1f, 0.18f});
  GameObject& rightFoot = point("RightFoot", {0.12f, 0.1f, 0.18f});
  GameObject& leftDribble = point("LeftDribble", {-0.45f, 0.22f, 0.55f});
  GameObject& rightDribble = point("RightDribble", {0.45f, 0.22f, 0.55f});
  GameObject& forwardDribble = point("ForwardDribble", {0.0f, 0.22f, 0.9f});
  GameObject& backDribble = point("BackDribble", {0.0f, 0.22f, -0.35f});
  p.ballPoint = &point("BallPoint", {0.0f, 0.25f, 0.6f});
  // The side catch points are named as the shooter facing the keeper sees them: the keeper's
  // dive for "Left" moves it to its own right (+x), so that is where "LeftCatch" sits.
  p.leftCatch = &point("LeftCatch", {1.6f, 0.9f, 0.3f});
  p.rightCatch = &point("RightCatch", {-1.6f, 0.9f, 0.3f});
  p.upCatch = &point("UpCatch", {0.0f, 2.3f, 0.3f});
  p.downCatch = &point("DownCatch", {0.0f, 0.25f, 0.9f});
  p.label = &point("Label", {0.0f, 2.25f, 0.0f});

  p.kickListener = &model.AddComponent<KickBallListener>();
  p.kickListener->leftFoot = leftFoot;
  p.kickListener->rightFoot = rightFoot;
  p.kickListener->leftDribblePosition = leftDribble;
  p.kickListener->rightDribblePosition = rightDribble;
  p.kickListener->forwardDribblePosition = forwardDribble;
  p.kickListener->backDribblePosition = backDribble;

  // The possession component sits on its own object, kept at the ball point each frame.
  GameObject& catcherObj = world.CreateObject("Catcher", &root);
  // Adds the two local offsets, (0, -1, 0) and (0, 0.25, 0.6), to start at (0, -0.75, 0.6) from
  // the root. The plain sum holds because the model has not been turned or scaled yet.
  catcherObj.transform().localPosition = model.transform().localPosition + p.ballPoint->transform().localPosition;
  p.catcher = &catcherObj.AddComponent<Catcher>();
  p.catcher->snapToBone = *p.ballPoint;
  p.catcher->ownerPlayer = p.teamPlayer;
  p.kickListener->catcher = p.catcher;
  p.teamPlayer->characterController = p.mover;
  return p;
}

}  // namespace zf::scenes
