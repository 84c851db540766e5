#pragma once
// The off-screen indicator of the HUD: while the ball is out of view an icon sits at the edge
// of the screen in the ball's direction from the centre.

#include <optional>

#include "engine/engine.h"

namespace zf {

class MatchState;
class RectTransform;

/// Where the indicator goes for the ball's screen point (x, y in pixels from the bottom-left,
/// z the depth, negative behind the camera) on a `width` × `height` screen: nothing while the
/// ball is on screen (at least `padding` inside every edge and in front of the camera), else
/// the point where the ray from the centre toward the ball leaves the screen, moved `padding`
/// back toward the centre on each axis, depth 0. A point behind the camera is mirrored
/// through the centre first, since the projection flips it.
std::optional<Vector3> OffScreenIndicatorPosition(const Vector3& screenPoint, float width, float height, float padding);

class BallDirection : public Component {
 public:
  /// Pixels between the icon and the screen edge.
  float padding = 10.0f;
  /// The ball's transform.
  ObjectRef ball;
  /// The indicator.
  Ref<RectTransform> ballIcon;
  Ref<MatchState> gameController;

  /// Screen size in pixels, taken when the component starts.
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;

 protected:
  void Start() override;
  void Update() override;
  /// Reads the screen size from the main camera (or the input when there is no camera).
  void ReadScreenSize();

 private:
  void SetIconVisible(bool visible);
};

}  // namespace zf
