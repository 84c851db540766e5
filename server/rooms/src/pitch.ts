// The pitch as the room server needs it: where avatars stand at a kick-off, where the ball is
// reset, where the goal mouths are. The sizes and the sides are the shared vocabulary's
// (src/generated, from protocol/vocabulary.json): 48 x 30, goal lines at x = +-24, "Red"
// defends the positive end. The kick-off and keeper offsets are the room's own.

import { PITCH } from "./generated/pitch";
import { POSITIVE_END_SIDE, Side, SIDES } from "./generated/sides";

export type Team = Side;
export const TEAMS: readonly Team[] = SIDES;

export interface Point {
  x: number;
  y: number;
  z: number;
}

export const kPitch = {
  ...PITCH,
  /// How far from the centre spot the kick-off taker stands, on its own half.
  kickOffOffset: 0.9,
  /// How far in front of its goal line a goalkeeper stands at a kick-off.
  keeperOffset: 1.5,
};

/// +1 for the side whose goal is at the positive end ("Red"), -1 for the other.
export function endSign(team: Team): number {
  return team === POSITIVE_END_SIDE ? 1 : -1;
}

export function otherTeam(team: Team): Team {
  return team === SIDES[0] ? SIDES[1] : SIDES[0];
}

/// The kick-off spot of a side, next to the centre spot on its own half.
export function kickOffPosition(team: Team): Point {
  return { x: endSign(team) * kPitch.kickOffOffset, y: 0, z: 0 };
}

/// Where a side's goalkeeper stands at a kick-off: on its own goal line.
export function keeperPosition(team: Team): Point {
  return { x: endSign(team) * (kPitch.halfLength - kPitch.keeperOffset), y: 0, z: 0 };
}

/// A side's spawn points on its own half, a diamond outside the centre circle.
export function spawnPositions(team: Team): Point[] {
  const s = endSign(team);
  return [
    { x: s * 5, y: 0, z: -6 },
    { x: s * 5, y: 0, z: 6 },
    { x: s * 10, y: 0, z: 0 },
    { x: s * 13, y: 0, z: -7 },
    { x: s * 13, y: 0, z: 7 },
  ];
}

/// The ball at rest on the centre spot.
export function centreSpot(): Point {
  return { x: 0, y: kPitch.ballRadius, z: 0 };
}

export function distance(a: Point, b: Point): number {
  return Math.hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}
