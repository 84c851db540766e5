#pragma once
// An avatar's membership of a side: its name, side, goalkeeper and local-user flags, its match
// points and goals, and the kick-off reset that puts it back on its spawn point. Every avatar on
// the pitch carries one, bot or human.

#include <string>
#include <vector>

#include "engine/engine.h"
#include "rules/side.h"

namespace zf {

class AvatarRenderer;
class TeamQueries;
class CharacterMover;
class Text;
class Image;

class TeamPlayer : public Component {
 public:
  /// Display name (bots get a generated one, the local avatar the account's).
  std::string username = "Player";
  Side team = Side::Red;
  /// Room session id of the user behind the avatar; "" offline.
  std::string sessionId;
  /// Match points (goals, tackles, passes, dribbles).
  int score = 0;
  /// Goals scored in this match.
  int goals = 0;
  bool isKeeper = false;
  /// Set by the game view on the local user's avatar.
  bool isYou = false;
  /// This avatar takes the current kick-off.
  bool isKickOffPlayer = false;
  /// Game time at which a pass was last aimed at this avatar; bots pause their decisions
  /// shortly after it.
  double waitForPass = 0.0;

  Ref<TeamQueries> gameController;
  /// Optional: disabled while the avatar is placed at a kick-off.
  Ref<CharacterMover> characterController;
  /// Optional: a label on the avatar that shows its goals.
  Ref<Text> scoreText;
  /// Optional: tinted with the side's colour at start.
  Ref<Image> teamColorImage;
  /// The avatar's drawing (found below this object when unset): it is told the side, the
  /// keeper flag and the name every frame, so a change of side shows at once.
  Ref<AvatarRenderer> avatarRenderer;

  /// Raised at each kick-off reset, after the avatar was placed. Subscribers stay subscribed.
  Event<> onResetEvent;
  /// One-shot: TriggerOnCatchEvent calls the subscribers once and then removes them all.
  Event<> onCatchEvent;

  /// Puts the avatar on its kick-off place: a keeper on its keeper point, anyone else on the
  /// next spawn point of its side (or the kick-off spot), then raises the reset event.
  void Reset();
  /// Calls the catch-event subscribers once and removes them all (also those that subscribed
  /// while being called). Nothing when there are none.
  void TriggerOnCatchEvent();
  /// The transforms of every avatar of this avatar's side, this one included (valid for the
  /// current frame). Empty without a match controller.
  std::vector<Transform*> GetTeammates() const;

  /// Tints `teamColorImage` opaque red or blue by side.
  void Start() override;

 protected:
  void Update() override;
};

/// The tint of a side: opaque red or opaque blue.
Color TeamColor(Side team);

}  // namespace zf
