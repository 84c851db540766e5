// The pitch as the room server needs it: where avatars stand at a kick-off, where the ball is
// reset, where the goal mouths are. The values are the game's own (src/scenes/pitch_layout.*,
// docs/pitch.md): 48 x 30, goal lines at x = +-24, "Red" defends the positive end.

export type Team = "Red" | "Blue";
export const TEAMS: readonly Team[] = ["Red", "Blue"];

export interface Point {
  x: number;
  y: number;
  z: number;
}

export const kPitch = {
  halfLength: 24,
  halfWidth: 15,
  goalWidth: 2.9,
  goalHeight: 2.82,
  goalDepth: 1.5,
  ballRadius: 0.22,
  kickOffOffset: 0.9,
  keeperOffset: 1.5,
};

/// +1 for the side whose goal is at the positive end ("Red"), -1 for "Blue".
export function endSign(team: Team): number {
  return team === "Red" ? 1 : -1;
}

export function otherTeam(team: Team): Team {
  return team === "Red" ? "Blue" : "Red";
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
