// The rules of a room that a server operator may change (settings), and the fixed sizes of
// the private mode.

import type { RelayFloats } from "./relay_frames";

/// The rules that a server operator may change (docs/rooms.md, settings).
export interface RoomRules {
  matchSeconds: number;
  countdownSeconds: number;
  goalPauseSeconds: number;
  reconnectSeconds: number;
  patchRateMs: number;
  relayFloats: RelayFloats;
}

export const DEFAULT_RULES: RoomRules = {
  matchSeconds: 240,
  countdownSeconds: 3,
  goalPauseSeconds: 2,
  reconnectSeconds: 20,
  patchRateMs: 50,
  relayFloats: "float32",
};

/// Team sizes by team mode: 0 "2v2", 1 "3v3", 2 "4v4".
export const TEAM_SIZES: readonly number[] = [2, 3, 4];
export const TEAM_MODES: readonly number[] = TEAM_SIZES.map((_, mode) => mode);
export const ACTION_DIRECTIONS: readonly number[] = [2, -1, -2, 1];
export const GAME_MODE = "private";
