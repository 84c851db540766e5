#include "ball/ball_direction.h"

#include <cmath>

#include "engine/camera.h"
#include "engine/ui.h"
#include "platform/input.h"
#include "rules/match_state.h"

namespace zf {

std::optional<Vector3> OffScreenIndicatorPosition(const Vector3& screenPoint, float width, float height,
                                                  float padding) {
  float x = screenPoint.x;
  float y = screenPoint.y;
  const bool behind = screenPoint.z < 0.0f;
  if (behind) {
    x = width - x;
    y = height - y;
  }
  if (!behind && x >= padding && x <= width - padding && y >= padding && y <= height - padding) return std::nullopt;

  const Vector2 c(width * 0.5f, height * 0.5f);
  Vector2 v = math::SafeNormalize(Vector2(x, y) - c);
  // A ball right behind the centre of the view: show it at the bottom, "behind you".
  if (v == Vector2(0.0f)) v = Vector2(0.0f, -1.0f);

  Vector2 offset;
  // Compare |v.x / v.y| with the screen's half-extent ratio without dividing by a zero v.y.
  if (std::abs(v.x) * c.y > std::abs(v.y) * c.x) {
    const float edgeX = v.x >= 0.0f ? c.x : -c.x;
    offset = Vector2(edgeX, v.y * (edgeX / v.x));
  } else {
    const float edgeY = v.y >= 0.0f ? c.y : -c.y;
    offset = Vector2(v.x * (edgeY / v.y), edgeY);
  }
  Vector2 p = c + offset;
  // Back toward the centre on each axis; an axis the ray does not move along stays centred.
  if (v.x > 0.0f) p.x -= padding;
  if (v.x < 0.0f) p.x += padding;
  if (v.y > 0.0f) p.y -= padding;
  if (v.y < 0.0f) p.y += padding;
  return Vector3(p, 0.0f);
}

void BallDirection::Start() { ReadScreenSize(); }

// The window can change size (a resize, fullscreen), so the size is read again every frame.
void BallDirection::ReadScreenSize() {
  if (Camera* camera = Camera::main(world())) {
    screenWidth = static_cast<float>(camera->pixelWidth());
    screenHeight = static_cast<float>(camera->pixelHeight());
  } else if (IInput* input = world().services().input) {
    screenWidth = static_cast<float>(input->screenWidth());
    screenHeight = static_cast<float>(input->screenHeight());
  }
}

void BallDirection::Update() {
  // Nothing draws the frames (a headless match): the indicator is left alone.
  if (!world().services().screenShown) return;
  if (!gameController || !gameController->isGameActive || gameController->isGameOver) {
    SetIconVisible(false);
    return;
  }
  Camera* camera = Camera::main(world());
  if (!camera || !ball) return;
  ReadScreenSize();
  const Vector3 screen = camera->WorldToScreenPoint(ball->transform().position());
  const std::optional<Vector3> place = OffScreenIndicatorPosition(screen, screenWidth, screenHeight, padding);
  if (!place) {
    SetIconVisible(false);
    return;
  }
  SetIconVisible(true);
  if (ballIcon) ballIcon->SetScreenPosition(Vector2(*place));
}

void BallDirection::SetIconVisible(bool visible) {
  if (ballIcon) ballIcon->gameObject().SetActive(visible);
}

}  // namespace zf
