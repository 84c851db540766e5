// The rules of a room that a server operator may change (settings), and the fixed sizes of
// the private mode.

import {
  ACTION_DIRECTIONS as VOCABULARY_ACTION_DIRECTIONS,
  TEAM_MODES as VOCABULARY_TEAM_MODES,
} from "./generated/messages";
import type { RelayFloats } from "./relay_frames";

/// The rules that a server operator may change (docs/rooms.md, settings).
export interface RoomRules {
  matchSeconds: number;
  countdownSeconds: number;
  goalPauseSeconds: number;
  reconnectSeconds: number;
  patchRateMs: number;
  relayFloats: RelayFloats;
  /// Seconds a seat reserved by matchmaking waits for its user.
  seatSeconds: number;
}

export const DEFAULT_RULES: RoomRules = {
  matchSeconds: 240,
  countdownSeconds: 3,
  goalPauseSeconds: 2,
  reconnectSeconds: 20,
  patchRateMs: 50,
  relayFloats: "float32",
  seatSeconds: 5,
};

/// Team sizes by team mode, from the shared vocabulary's names: 0 "2v2", 1 "3v3", 2 "4v4".
export const TEAM_SIZES: readonly number[] = VOCABULARY_TEAM_MODES.map((name) => Number(name.split("v")[0]));
export const TEAM_MODES: readonly number[] = TEAM_SIZES.map((_, mode) => mode);
/// The directions of "dribble" and "keeperCatch".
export const ACTION_DIRECTIONS: readonly number[] = Object.values(VOCABULARY_ACTION_DIRECTIONS);
export const GAME_MODE = "private";
