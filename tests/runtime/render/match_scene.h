/*
 * Uploads generated meshes once, then draws a fixed match picture from them through a renderer,
 * with no game state behind it. Upload comes first, because the Submit methods refer to meshes by
 * the ids it stored, and those belong to the renderer that issued them. In a frame the caller
 * takes the view from MatchCamera, submits world, players and ball as 3D draws, and adds the HUD
 * in viewport pixels. The drawing methods are const, so what varies between frames comes in as
 * arguments.
 */
#pragma once
// A match view built only from the renderer's own pieces: pitch, borders, stands, two goals,
// the ball with its marker and trail, ten posed avatars and a HUD. Shared by the renderer's
// tests and its frame benchmark.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "runtime/render/camera.h"
#include "runtime/render/humanoid.h"
#include "runtime/render/meshgen.h"
#include "runtime/render/renderer.h"

namespace zf::render::testing {

struct MatchScene {
  // Kept after Upload because SubmitWorld places the goals with them. Changing them later would
  // move the goals without rebuilding the pitch or goal meshes.
  PitchOptions pitchOptions;
  GoalOptions goalOptions;
  MeshId pitch, borders, stands, goalFrame, goalNet, ball, groundMarker, ballArrow;
  HumanoidMeshes humans;
  MeshData crosshair = MakeCrosshair();
  MeshData indicator = MakeIndicatorArrow();

  static MatchScene Upload(Renderer& r) {
    MatchScene s;
    s.pitch = r.UploadMesh(MakePitch(s.pitchOptions));
    s.borders = r.UploadMesh(MakeBorders(s.pitchOptions));
    s.stands = r.UploadMesh(MakeStands(s.pitchOptions));
    GoalMeshes goal = MakeGoal(s.goalOptions);
    s.goalFrame = r.UploadMesh(goal.frame);
    s.goalNet = r.UploadMesh(goal.net);
    s.ball = r.UploadMesh(MakeBall());
    s.groundMarker = r.UploadMesh(MakeGroundMarker());
    s.ballArrow = r.UploadMesh(MakeBallArrow());
    s.humans = HumanoidMeshes::Upload(r);
    return s;
  }

  /// The camera behind and above a player near the centre, looking down the pitch toward +x.
  static FrameView MatchCamera(glm::ivec2 viewport) {
    FrameView v;
    v.view = LookAtView({-9.0f, 5.5f, 0.0f}, {4.0f, 0.0f, 0.0f});
    v.fovYDegrees = 60.0f;
    v.viewportSize = viewport;
    return v;
  }

  /// The static world: ground, borders, stands, goals.
  void SubmitWorld(Renderer& r) const {
    Material ground;
    ground.castsShadow = false;
    r.Submit(pitch, glm::mat4(1.0f), ground);
    r.Submit(borders, glm::mat4(1.0f));
    // The stands are far outside the pitch: their shadows would cost a lot on software GL.
    r.Submit(stands, glm::mat4(1.0f), ground);
    for (bool positive : {true, false}) {
      const glm::mat4 m = GoalPlacement(pitchOptions, positive, goalOptions);
      r.Submit(goalFrame, m);
      Material net;
      net.castsShadow = false;
      r.Submit(goalNet, m, net);
    }
  }

  /// Ten avatars (five a side) running, dribbling and guarding, animated by `time`.
  void SubmitPlayers(Renderer& r, float time) const {
    static const char* const kClips[5] = {"Run", "Sprint", "DribbleForward", "Idle", "KeeperIdle"};
    // Indices 0 to 4 are red and 5 to 9 are blue, while k picks the clip and the place within a
    // side; k 4 is the keeper. Index 6, for example, is blue with k 1, so it sprints.
    for (int i = 0; i < 10; ++i) {
      const bool red = i < 5;
      const int k = i % 5;
      const bool keeper = k == 4;
      const float side = red ? 1.0f : -1.0f;
      // The side mirrors x, and its last use shifts z so that opponents don't stand exactly
      // opposite. Index 1 is at x 5, z -3 and index 6 at x -5, z -1.
      glm::vec3 pos = keeper ? glm::vec3(side * 20.5f, 0.0f, 0.0f)
                             : glm::vec3(side * (2.0f + 3.0f * static_cast<float>(k)), 0.0f,
                                         -6.0f + 4.0f * static_cast<float>(k) - side);
      // A quarter turn either way about y, which takes the avatars' forward +z to -x for red and
      // +x for blue, so both sides face the centre.
      const float yaw = red ? -1.57f : 1.57f;
      const glm::mat4 root = glm::rotate(glm::translate(glm::mat4(1.0f), pos), yaw, glm::vec3(0, 1, 0));
      // The result is used without a null test, so each name in kClips must be a clip that
      // FindClip knows.
      const ClipInfo* clip = FindClip(kClips[k]);
      // Seconds become a share of the clip's length, and 0.13 per avatar puts them out of step:
      // indices 0 and 5 both run, 0.65 of a cycle apart.
      const float t = time / clip->durationSeconds + 0.13f * static_cast<float>(i);
      HumanoidLook look = HumanoidLook::ForSide(red ? "Red" : "Blue", keeper);
      // The remainders index the variant lists directly, so Hair needs at least four names and
      // Shirt at least two.
      look.cosmetics[0] = std::string(CosmeticVariants(CosmeticSlot::Hair)[static_cast<std::size_t>(i) % 4]);
      look.cosmetics[2] = std::string(CosmeticVariants(CosmeticSlot::Shirt)[static_cast<std::size_t>(i) % 2]);
      SubmitHumanoid(r, humans, root, ComputePose(clip->name, t), look);
    }
  }

  void SubmitBall(Renderer& r, const glm::vec3& p) const {
    r.Submit(ball, glm::translate(glm::mat4(1.0f), p));
    Material marker;
    marker.unlit = true;
    marker.transparent = true;
    marker.castsShadow = false;
    // Height is dropped here, so the marker stays on the ground under a ball in flight. The lifts
    // of 0.01 and 0.02 keep the two flat shapes off the plane y = 0 and off each other, where they
    // could flicker.
    r.Submit(groundMarker, glm::translate(glm::mat4(1.0f), {p.x, 0.01f, p.z}), marker);
    r.Submit(ballArrow, glm::translate(glm::mat4(1.0f), {p.x - 1.5f, 0.02f, p.z}), marker);
    const std::array<glm::vec3, 6> trail = {p,
                                            p - glm::vec3(0.4f, 0.05f, 0),
                                            p - glm::vec3(0.8f, 0.1f, 0),
                                            p - glm::vec3(1.2f, 0.12f, 0),
                                            p - glm::vec3(1.6f, 0.13f, 0),
                                            p - glm::vec3(2.0f, 0.13f, 0)};
    r.SubmitTrail(trail);
  }

  /// About thirty HUD texts with their panels: scores, clock, names, buttons, notifications.
  void DrawHud(Renderer& r, glm::ivec2 vp, int frame) const {
    const float w = static_cast<float>(vp.x), h = static_cast<float>(vp.y);
    const glm::vec4 panel(0.0f, 0.0f, 0.0f, 0.45f), white(1.0f), yellow(1.0f, 0.85f, 0.2f, 1.0f);
    r.DrawRect({w * 0.5f - 150.0f, h - 60.0f, 300.0f, 50.0f}, panel, 12.0f);
    r.DrawText("Red 2", {w * 0.5f - 80.0f, h - 45.0f}, 26.0f, {1.0f, 0.4f, 0.4f, 1.0f}, TextAlign::Center,
               FontWeight::Bold);
    r.DrawText("1 Blue", {w * 0.5f + 80.0f, h - 45.0f}, 26.0f, {0.5f, 0.6f, 1.0f, 1.0f}, TextAlign::Center,
               FontWeight::Bold);
    // For frames from 0 up, the count runs from 240 down to 1 and starts again, so the text
    // changes on each frame. Frame 175 leaves 65, shown as 1:05 with its padding zero.
    const int seconds = 240 - frame % 240;
    r.DrawText(std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60),
               {w * 0.5f, h - 45.0f}, 22.0f, white, TextAlign::Center);
    for (int i = 0; i < 10; ++i) {
      const glm::vec2 p(80.0f + 110.0f * static_cast<float>(i), h * 0.55f + 20.0f * static_cast<float>(i % 3));
      const std::string name = std::string(i < 5 ? "Red" : "Blue") + " bot " + std::to_string(i);
      const TextMetrics m = r.MeasureText(name, 16.0f);
      // The panel follows the measured text: p is the middle of the baseline, so the box starts
      // half the width plus 6 to the left. A name 60 wide gets a panel 72 wide.
      r.DrawRect({p.x - m.width * 0.5f - 6.0f, p.y - m.descent - 3.0f, m.width + 12.0f, m.Height() + 6.0f}, panel,
                 5.0f);
      r.DrawText(name, p, 16.0f, white, TextAlign::Center);
    }
    r.DrawCircle({160.0f, 160.0f}, 90.0f, {1.0f, 1.0f, 1.0f, 0.35f}, 6.0f);
    r.DrawCircle({190.0f, 175.0f}, 38.0f, {1.0f, 1.0f, 1.0f, 0.6f});
    const char* const buttons[4] = {"Shoot", "Pass", "Dribble", "Catch"};
    const char* const keys[4] = {"Space", "E", "Shift", "Q"};
    for (int i = 0; i < 4; ++i) {
      // Two columns 140 apart and two rows 90 apart leave gaps of 20 between buttons of 120 by 70.
      // Button 3 lands at x = w - 160, y = 150.
      const Rect b{w - 300.0f + 70.0f * static_cast<float>(i % 2) * 2.0f, 60.0f + 90.0f * static_cast<float>(i / 2),
                   120.0f, 70.0f};
      r.DrawRect(b, {0.1f, 0.1f, 0.15f, 0.7f}, 14.0f);
      r.DrawTextInRect(buttons[i], b, 22.0f, white, TextAlign::Center, FontWeight::Bold);
      r.DrawText(keys[i], {b.x + b.width - 8.0f, b.y + 8.0f}, 13.0f, yellow, TextAlign::Right);
    }
    r.DrawRect({20.0f, h - 40.0f, 200.0f, 14.0f}, panel, 7.0f);
    r.DrawRect({20.0f, h - 40.0f, 140.0f, 14.0f}, {0.3f, 0.9f, 0.4f, 1.0f}, 7.0f);
    r.DrawText("Stamina", {20.0f, h - 60.0f}, 14.0f, white);
    r.DrawText("+2 pass", {w * 0.5f, h * 0.7f}, 30.0f, yellow, TextAlign::Center, FontWeight::Bold);
    r.DrawText("Red scored!", {w - 20.0f, h - 100.0f}, 18.0f, white, TextAlign::Right);
    r.DrawText("Blue scored!", {w - 20.0f, h - 125.0f}, 18.0f, white, TextAlign::Right);
    r.DrawText("Game Over!", {w * 0.5f, h * 0.45f}, 48.0f, white, TextAlign::Center, FontWeight::Bold);
    r.DrawText("3", {w * 0.5f, h * 0.35f}, 64.0f, white, TextAlign::Center, FontWeight::Bold);
    r.DrawShape(crosshair, {w * 0.5f, h * 0.5f}, 18.0f, 0.0f);
    r.DrawShape(indicator, {w - 40.0f, h * 0.5f}, 40.0f, 0.0f);
  }
};

}  // namespace zf::render::testing
