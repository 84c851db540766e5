#include "ui/rotate.h"

#include "engine/animation.h"

namespace zf {

void Rotate::Start() { Remember(); }

void Rotate::Remember() {
  if (remembered_) return;
  remembered_ = true;
  startPosition_ = transform().position();
  startRotation_ = transform().rotation();
}

void Rotate::Update() {
  if (!menuAnimator || menuAnimator->GetInteger("MenuState") != 0) return;
  transform().Rotate(Vector3(0.0f, 1.0f, 0.0f), speed * world().time().deltaTime());
}

void Rotate::ResetPosition() {
  // Asked before the first frame (the closet is built enabled): the pose now is the start pose.
  Remember();
  transform().SetPosition(startPosition_);
  transform().SetRotation(startRotation_);
}

}  // namespace zf
